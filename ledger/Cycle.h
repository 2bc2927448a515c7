// Budget cycles: a cycle runs from the 27th of the previous month through the 26th of its own
// month and is named "YYYY month" with the French month name in lower case ("2025 mars").
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

inline constexpr std::array<std::string_view, 12> kFrenchMonths = {"janvier",   "février", "mars",     "avril",
                                                                   "mai",       "juin",    "juillet",  "août",
                                                                   "septembre", "octobre", "novembre", "décembre"};

struct CivilDate {
  int year;
  int month;  // 1..12
  int day;    // 1..31
};

// Reads a YYYY-MM-DD day of the Gregorian calendar; nothing for any other text (a day that does
// not exist in its month, other separators, extra characters).
std::optional<CivilDate> parseIsoDate(std::string_view text);
// The cycle label of a YYYY-MM-DD day; the empty text when the day cannot be read.
std::string cycleLabel(std::string_view date);

}  // namespace orvane
