/*
 * Tests the date-to-cycle labels, the money formatters, the clock-based timestamps and the
 * category table. Each group is a table of inputs with their exact expected text, checked in a
 * loop that names the failing input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/Money.h"
#include "ledger/Time.h"

namespace orvane {
namespace {

// A day on or after the 27th belongs to the next month's cycle, and from 27 December to the
// January of the next year. Dates must be exactly YYYY-MM-DD and exist in the calendar, so
// 2024-02-29 is valid and 2023-02-29 is not.
TEST(CycleLabel, BoundariesOfTheTwentySeventh) {
  const std::pair<const char*, const char*> cases[] = {{"2025-01-26", "2025 janvier"},
                                                       {"2025-01-27", "2025 février"},
                                                       {"2024-12-27", "2025 janvier"},
                                                       {"2024-12-31", "2025 janvier"},
                                                       {"2025-02-28", "2025 mars"},
                                                       {"2025-03-26", "2025 mars"},
                                                       {"2025-03-30", "2025 avril"},
                                                       {"2025-07-31", "2025 août"},
                                                       {"2024-02-29", "2024 mars"},
                                                       {"2025-11-27", "2025 décembre"},
                                                       {"2025-12-01", "2025 décembre"},
                                                       {"0999-05-02", "0999 mai"},
                                                       // Not a day: the empty label.
                                                       {"", ""},
                                                       {"hier", ""},
                                                       {"2025-13-01", ""},
                                                       {"2025-02-30", ""},
                                                       {"2025-1-5", ""},
                                                       {"2025-01-05T00:00", ""},
                                                       {" 2025-01-05", ""},
                                                       {"2023-02-29", ""}};
  for (const auto& [date, label] : cases) EXPECT_EQ(cycleLabel(date), label) << date;
}

TEST(FormatMoney, FrenchTextWithNarrowSpacesAndHalfAwayFromZero) {
  // Two decimals after a comma, U+202F between thousands, and halves rounded away from zero on the
  // decimal value: 1.005 gives 1,01 although its binary value lies just below. Negative zero keeps
  // its sign, and 999.995 carries into 1 000,00.
  const std::pair<double, const char*> cases[] = {
      {12.345, "12,35 €"},
      {0, "0,00 €"},
      {-0.0, "-0,00 €"},
      {-0.004, "-0,00 €"},
      {-0.005, "-0,01 €"},
      {1.005, "1,01 €"},
      {-2.675, "-2,68 €"},
      {-1234.5, "-1\u202F234,50 €"},
      {1234567.891, "1\u202F234\u202F567,89 €"},
      {999.995, "1\u202F000,00 €"},
      {5, "5,00 €"},
      {0.1 + 0.2, "0,30 €"},
      {100000, "100\u202F000,00 €"},
      {1e21, "1\u202F000\u202F000\u202F000\u202F000\u202F000\u202F000\u202F000,00 €"},
      {1e-7, "0,00 €"},
  };
  for (const auto& [amount, expected] : cases) EXPECT_EQ(formatMoney(amount), expected) << amount;
}

TEST(FormatEuros, WholeEurosHalvesUpWithTheirSign) {
  // formatEuros: hyphen-minus, kept on negatives that round to zero; formatSignedEuros: "+" or
  // U+2212 before the rounded absolute value.
  struct Case {
    double amount;
    const char* euros;
    const char* signedEuros;
  };
  const Case cases[] = {
      {1234.5, "1\u202F235 €", "+1\u202F235 €"},
      {1234.56, "1\u202F235 €", "+1\u202F235 €"},
      {-40.2, "-40 €", "\u221240 €"},
      {-0.4, "-0 €", "\u22120 €"},
      {-0.3, "-0 €", "\u22120 €"},
      {-0.5, "-0 €", "\u22121 €"},
      {-0.0, "-0 €", "+0 €"},
      {0, "0 €", "+0 €"},
      {0.4, "0 €", "+0 €"},
      {2.5, "3 €", "+3 €"},
      {-2.5, "-2 €", "\u22123 €"},
      {-1.5, "-1 €", "\u22122 €"},
      {999.5, "1\u202F000 €", "+1\u202F000 €"},
      {-1234567.8, "-1\u202F234\u202F568 €", "\u22121\u202F234\u202F568 €"},
      {100, "100 €", "+100 €"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatEuros(c.amount), c.euros) << c.amount;
    EXPECT_EQ(formatSignedEuros(c.amount), c.signedEuros) << c.amount;
  }
}

TEST(Time, TimestampsAndDaysHaveTheirOneForm) {
  ManualClock clock(1735689600123);  // 2025-01-01T00:00:00.123Z
  EXPECT_EQ(nowIso(clock), "2025-01-01T00:00:00.123Z");
  // Millisecond 0 is the epoch, which is the earliest timestamp.
  EXPECT_EQ(isoFromMillis(0), kEarliestTimestamp);
  setenv("TZ", "Pacific/Kiritimati", 1);  // UTC+14: already the 1st there at 2024-12-31T10:00Z
  // tzset makes the TZ change take effect for local-time conversion.
  tzset();
  clock.set(1735639200000);
  EXPECT_EQ(todayDate(clock), "2025-01-01");
  setenv("TZ", "UTC", 1);
  tzset();
  // The test leaves TZ set to UTC for any later test.
  EXPECT_EQ(todayDate(clock), "2024-12-31");
}

TEST(Categories, TableOrderAndRoles) {
  // The form categories come back in table order.
  EXPECT_EQ(formCategories(),
            (std::vector<std::string_view>{"Revenus", "Besoin", "Envie", "Développement", "Épargne", "Hors budget"}));
  EXPECT_EQ(categoryColourRole("Impôts"), "negative");
  EXPECT_EQ(categoryColourRole("Inconnue"), "faint");
  EXPECT_EQ(subCategorySuggestions("Développement").front(), "Formation");
}

}  // namespace
}  // namespace orvane
