/*
 * Turns a YYYY-MM-DD text into a checked calendar date and then into the label of its budget
 * cycle; cycleLabel goes through parseIsoDate, so any text it rejects yields the empty label.
 */
#include "ledger/Cycle.h"

namespace orvane {

namespace {

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

}  // namespace

std::optional<CivilDate> parseIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto digits = [&](size_t from, size_t count) {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const int y = digits(0, 4);
  const int m = digits(5, 2);
  const int d = digits(8, 2);
  // A non-digit makes digits return -1, which y < 0, m < 1 or d < 1 catches; m is range-checked
  // before daysInMonth, which keeps days[m - 1] in bounds.
  if (y < 0 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
  return CivilDate{y, m, d};
}

std::string cycleLabel(std::string_view date) {
  const auto day = parseIsoDate(date);
  if (!day) return {};
  int year = day->year;
  int month = day->month;
  // Days from the 27th on belong to the next month's cycle: 2024-12-27 gives "2025 janvier", while
  // 2025-03-26 gives "2025 mars".
  if (day->day >= 27) {
    if (++month == 13) {
      month = 1;
      ++year;
    }
  }
  std::string label = std::to_string(year);
  while (label.size() < 4) label.insert(label.begin(), '0');
  label += ' ';
  label += kFrenchMonths[static_cast<size_t>(month - 1)];
  return label;
}

}  // namespace orvane
