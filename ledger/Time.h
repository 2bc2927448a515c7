// Timestamps, days and identifiers of the ledger.
// Timestamps are ISO 8601 UTC texts with milliseconds ("2025-03-01T09:30:00.000Z") and are
// compared as plain texts; days are local calendar days "YYYY-MM-DD".
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace orvane {

// The earliest timestamp, standing in where none is known.
inline constexpr const char* kEarliestTimestamp = "1970-01-01T00:00:00.000Z";

// The timestamp text of an instant in milliseconds since 1970.
std::string isoFromMillis(std::int64_t millis);
// The current instant as a timestamp text.
std::string nowIso(const Clock& clock = systemClock());
// Today on the local clock (the TZ of the process) as YYYY-MM-DD.
std::string todayDate(const Clock& clock = systemClock());
// A new identifier: a random version-4 UUID, lower case with hyphens.
std::string newId();

}  // namespace orvane
