/*
 * Formats instants from a Clock as UTC timestamps or local days, and makes new identifiers.
 */
#include "ledger/Time.h"

#include <cstdio>
#include <ctime>

#include "common/Random.h"

namespace orvane {

std::string isoFromMillis(std::int64_t millis) {
  std::int64_t seconds = millis / 1000;
  int ms = static_cast<int>(millis % 1000);
  // Division truncates toward zero, so a negative remainder borrows one second: -1 gives seconds 0
  // and ms -1, corrected to seconds -1 and ms 999, which formats as 1969-12-31T23:59:59.999Z.
  if (ms < 0) {
    ms += 1000;
    --seconds;
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
  return buf;
}

std::string nowIso(const Clock& clock) { return isoFromMillis(clock.nowMillis()); }

std::string todayDate(const Clock& clock) {
  const auto t = static_cast<std::time_t>(clock.nowMillis() / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

std::string newId() { return randomUuidV4(); }

}  // namespace orvane
