/*
 * Exercises the statement matcher. dayDistance counts whole days between dates. matchStatement
 * makes two greedy passes: first an exact amount within 4 days, then an amount of the same sign
 * within a 0.2 ratio and 2 days, which gives an amount-diff. What is left over becomes missing-app
 * for lines and missing-bank for entries. markResolved and linkItems return edited copies of the
 * item list. plainMatch restates the two passes as nested loops, and a randomized test checks that
 * matchStatement gives exactly the same items. A last test checks that compareFrench orders digit,
 * letter and hyphen strings as a byte comparison does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/Unicode.h"
#include "statements/Reconcile.h"
#include "statements/StatementCsv.h"

namespace orvane {
namespace {

using F = Transaction::Field;
// A fixed stamp, so whole item records can be compared by value.
const std::string kNow = "2025-02-01T10:00:00.000Z";
const DateRange kJanuary{"2025-01-01", "2025-01-31"};

StatementLine line(const std::string& date, double montant, const std::string& libelle = "op") {
  return StatementLine{date, montant, libelle, statementHash(date, montant, libelle)};
}

// Only deleted entries get updatedAt and deletedAt; the others have just id, date and montant.
Transaction entry(const std::string& id, const std::string& date, double montant, bool deleted = false) {
  Transaction t;
  t.setText(F::Id, id);
  t.setText(F::Date, date);
  t.setMontant(montant);
  if (deleted) {
    t.setText(F::UpdatedAt, "2025-01-20T00:00:00.000Z");
    t.setText(F::DeletedAt, "2025-01-20T00:00:00.000Z");
  }
  return t;
}

// "type id" of each item, to read the findings at a glance.
std::vector<std::string> summary(const std::vector<ReconcileItem>& items) {
  std::vector<std::string> out;
  // Joins type and id with a space, so a failure shows every finding on one line.
  for (const auto& i : items) out.push_back(i.type() + " " + i.id());
  return out;
}

TEST(DayDistance, WholeDaysBetweenUtcMidnights) {
  // The distance is absolute: swapping the two dates gives the same count.
  EXPECT_EQ(dayDistance("2025-01-10", "2025-01-14"), 4);
  EXPECT_EQ(dayDistance("2025-01-14", "2025-01-10"), 4);
  EXPECT_EQ(dayDistance("2024-12-30", "2025-01-02"), 3);
  EXPECT_EQ(dayDistance("2024-02-28", "2024-03-01"), 2);
  // 31 February rolls on to 3 March, so the distance is 0. Month 13 or day 32 cannot be read and
  // gives nullopt instead.
  EXPECT_EQ(dayDistance("2025-02-31", "2025-03-03"), 0);           // a day past the month runs into the next
  EXPECT_EQ(dayDistance("2025-01-15T23:59:00", "2025-01-15"), 0);  // only the first 10 characters
  EXPECT_EQ(dayDistance("2025-13-01", "2025-01-01"), std::nullopt);
  EXPECT_EQ(dayDistance("2025-01-32", "2025-01-01"), std::nullopt);
  EXPECT_EQ(dayDistance("", "2025-01-01"), std::nullopt);
  EXPECT_EQ(dayDistance("15/01/2025", "2025-01-01"), std::nullopt);
}

// Worked ratios, taken as |line − entry| divided by the larger magnitude: -50 against -40 gives
// 10/50 = 0.2, which is not above 0.2, so they pair. -39.99 gives 10.01/50 ≈ 0.2002, so they do
// not. 0.01 against 0 has the same sign but a ratio of 1. An unreadable date gives no distance, so
// neither pass can pair it.
TEST(MatchStatement, DayAndRatioBoundariesAndSigns) {
  struct Case {
    std::string name;
    StatementLine l;
    Transaction e;
    bool paired;      // the pair gives no missing items
    bool amountDiff;  // and it is an "amount-diff"
  } cases[] = {
      {"same amount 4 days apart", line("2025-01-10", -45), entry("t", "2025-01-14", -45), true, false},
      {"same amount 5 days apart", line("2025-01-10", -45), entry("t", "2025-01-15", -45), false, false},
      {"same amount 3 days apart", line("2025-01-10", -45), entry("t", "2025-01-13", -45), true, false},
      {"ratio 0.1 one day apart", line("2025-01-10", -50), entry("t", "2025-01-11", -45), true, true},
      {"ratio exactly 0.2 same day", line("2025-01-10", -50), entry("t", "2025-01-10", -40), true, true},
      {"ratio above 0.2", line("2025-01-10", -50), entry("t", "2025-01-10", -39.99), false, false},
      {"entry larger within 0.2", line("2025-01-10", 40), entry("t", "2025-01-10", 50), true, true},
      {"near amount 2 days apart", line("2025-01-10", -50), entry("t", "2025-01-12", -48), true, true},
      {"near amount 3 days apart", line("2025-01-10", -50), entry("t", "2025-01-13", -47.5), false, false},
      {"opposite signs", line("2025-01-10", 50), entry("t", "2025-01-10", -50), false, false},
      {"entry of 0", line("2025-01-10", 0.01), entry("t", "2025-01-10", 0), false, false},
      {"unreadable entry date", line("2025-01-10", -45), entry("t", "2025-01-1x", -45), false, false},
  };
  for (const auto& c : cases) {
    // Each case runs alone in the January range, so no other line or entry competes for the pair.
    const auto items = matchStatement({c.l}, {c.e}, DateRange{"2025-01-01", "2025-01-31"}, kNow);
    if (!c.paired) {
      // An unpaired case gives the line's missing-app before the entry's missing-bank.
      EXPECT_EQ(summary(items), (std::vector<std::string>{"missing-app s:" + c.l.hash, "missing-bank b:t"})) << c.name;
    } else if (c.amountDiff) {
      ASSERT_EQ(items.size(), 1u) << c.name;
      // An amount-diff writes its members in the order id, type, statement, txId, updatedAt. Its
      // id is "m:" plus the line hash plus ":" plus the entry id.
      EXPECT_EQ(items[0].toJson(), (Json{{"id", "m:" + c.l.hash + ":t"},
                                         {"type", "amount-diff"},
                                         {"statement", c.l.toJson()},
                                         {"txId", "t"},
                                         {"updatedAt", kNow}}))
          << c.name;
    } else {
      EXPECT_TRUE(items.empty()) << c.name;
    }
  }
}

// Traced: the February line and the December entry e0 fall outside the range, and the tombstone e2
// is skipped. "near" (-100 on the 3rd) and e3 (-90 on the 4th) have a ratio of 10/100 = 0.1 one
// day apart, which gives the only amount-diff. Leftover lines sort by date, then amount, then hash
// by French collation. Leftover entries sort by date, amount and id, so e1 comes before e4.
TEST(MatchStatement, RangesTombstonesAndOrderOfTheItems) {
  const std::vector<StatementLine> lines = {
      line("2025-02-01", -10, "after"),  // outside: dropped
      line("2025-01-05", -20, "Zoo"),    // missing, sorts after "épicerie" by French collation
      line("2025-01-05", -20, "épicerie"), line("2025-01-03", -100, "near"),  // amount-diff with e3
      line("2025-01-02", -5, "first"),
  };
  const std::vector<Transaction> entries = {
      entry("e1", "2025-01-20", 7),   entry("e2", "2025-01-04", -30, /*deleted=*/true),
      entry("e3", "2025-01-04", -90), entry("e0", "2024-12-31", -5),  // outside: no item
      entry("e4", "2025-01-20", 7),
  };
  const auto items = matchStatement(lines, entries, kJanuary, kNow);
  EXPECT_EQ(summary(items), (std::vector<std::string>{
                                "amount-diff m:2025-01-03|-100.00|near:e3",
                                "missing-app s:2025-01-02|-5.00|first",
                                "missing-app s:2025-01-05|-20.00|épicerie",
                                "missing-app s:2025-01-05|-20.00|zoo",
                                "missing-bank b:e1",
                                "missing-bank b:e4",
                            }));
  for (const auto& i : items) {
    EXPECT_EQ(i.updatedAt(), kNow);
    EXPECT_TRUE(i.pending());
  }
  // A missing-app carries the statement and no txId; a missing-bank carries only the txId.
  EXPECT_EQ(items[1].toJson(), (Json{{"id", "s:2025-01-02|-5.00|first"},
                                     {"type", "missing-app"},
                                     {"statement", lines[4].toJson()},
                                     {"updatedAt", kNow}}));
  EXPECT_EQ(items[4].toJson(), (Json{{"id", "b:e1"}, {"type", "missing-bank"}, {"txId", "e1"}, {"updatedAt", kNow}}));
}

TEST(MatchStatement, GreedyInSortedOrderAndIdenticalLinesShareAnId) {
  // The earlier line takes the entry a day away although the later line matches it exactly.
  const auto greedy = matchStatement({line("2025-01-10", -50, "a"), line("2025-01-11", -48, "b")},
                                     {entry("t", "2025-01-11", -48)}, kJanuary, kNow);
  // Pass 1 pairs line "b" with the entry at the same amount and date, so line "a" is left as
  // missing-app.
  EXPECT_EQ(summary(greedy), (std::vector<std::string>{"missing-app s:2025-01-10|-50.00|a"}));
  // Pass 1 runs over every line before pass 2: the exact amount wins over an earlier near line.
  const auto exactFirst = matchStatement({line("2025-01-10", -49, "a"), line("2025-01-11", -48, "b")},
                                         {entry("t", "2025-01-11", -48)}, kJanuary, kNow);
  EXPECT_EQ(summary(exactFirst), (std::vector<std::string>{"missing-app s:2025-01-10|-49.00|a"}));
  // Entries are taken in date, amount, id order.
  const auto byId = matchStatement({line("2025-01-10", -50)},
                                   {entry("b", "2025-01-10", -50), entry("a", "2025-01-10", -50)}, kJanuary, kNow);
  // Entries are sorted before matching, so "a" is taken first and "b" is left over even though it
  // was listed first.
  EXPECT_EQ(summary(byId), (std::vector<std::string>{"missing-bank b:b"}));

  const auto twins =
      matchStatement({line("2025-01-10", -3.5, "Café"), line("2025-01-10", -3.5, "CAFÉ")}, {}, kJanuary, kNow);
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_EQ(twins[0].id(), twins[1].id());
}

TEST(MarkResolved, StampsOnlyThatItem) {
  std::vector<ReconcileItem> items = matchStatement({line("2025-01-10", -1, "a"), line("2025-01-11", -2, "b")}, {},
                                                    kJanuary, "2025-01-01T00:00:00.000Z");
  const std::string id = items[1].id();
  // The input vector stays as it was and the result is a copy with one item stamped. An unknown id
  // gives back the list unchanged.
  const auto resolved = markResolved(items, id, kNow);
  EXPECT_EQ(resolved[0], items[0]);
  EXPECT_EQ(resolved[1].resolvedAt(), kNow);
  EXPECT_EQ(resolved[1].updatedAt(), kNow);
  EXPECT_FALSE(resolved[1].pending());
  EXPECT_EQ(markResolved(items, "s:unknown", kNow), items);
}

TEST(LinkItems, ResolvesBothAndAppendsAPendingAmountDiff) {
  // The line (-50 on the 10th) and the entry (+80 on the 25th) are far apart and of opposite sign,
  // so they stay unpaired, yet linkItems still joins them.
  const auto items = matchStatement({line("2025-01-10", -50, "H")}, {entry("T", "2025-01-25", 80)}, kJanuary,
                                    "2025-01-01T00:00:00.000Z");
  ASSERT_EQ(summary(items), (std::vector<std::string>{"missing-app s:2025-01-10|-50.00|h", "missing-bank b:T"}));
  // Arguments are the missing-app id first and the missing-bank id second. Both items are
  // resolved, and a pending amount-diff built from the line's statement and the entry's id is
  // appended last.
  const auto linked = linkItems(items, "s:2025-01-10|-50.00|h", "b:T", kNow);
  ASSERT_EQ(linked.size(), 3u);
  EXPECT_EQ(linked[0].resolvedAt(), kNow);
  EXPECT_EQ(linked[1].resolvedAt(), kNow);
  EXPECT_EQ(linked[2].toJson(), (Json{{"id", "m:2025-01-10|-50.00|h:T"},
                                      {"type", "amount-diff"},
                                      {"statement", items[0].toJson().at("statement")},
                                      {"txId", "T"},
                                      {"updatedAt", kNow}}));

  // Wrong types or unknown ids change nothing.
  EXPECT_EQ(linkItems(items, "b:T", "s:2025-01-10|-50.00|h", kNow), items);
  EXPECT_EQ(linkItems(items, "s:2025-01-10|-50.00|h", "b:nope", kNow), items);
  std::vector<ReconcileItem> noStatement = items;
  // Without a statement member the missing-app has nothing to copy into the amount-diff, so the
  // link is refused.
  noStatement[0].edit([](Json& record) { record.erase("statement"); });
  EXPECT_EQ(linkItems(noStatement, "s:2025-01-10|-50.00|h", "b:T", kNow), noStatement);
}

// ---------------------------------------------------------------------------------------------
// The indexed matching against the two greedy passes written as plainly as they read.

std::optional<long> plainDay(std::string_view date) {
  using namespace std::chrono;
  // Needs 10 characters with digits around dashes at positions 4 and 7, a month from 1 to 12 and a
  // day from 1 to 31; anything after the tenth character is ignored, as in dayDistance.
  if (date.size() < 10) return std::nullopt;
  const std::string d(date.substr(0, 10));
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!std::isdigit(static_cast<unsigned char>(d[static_cast<std::size_t>(i)]))) return std::nullopt;
  }
  if (d[4] != '-' || d[7] != '-') return std::nullopt;
  const int y = std::stoi(d.substr(0, 4));
  const unsigned m = static_cast<unsigned>(std::stoi(d.substr(5, 2)));
  const unsigned dd = static_cast<unsigned>(std::stoi(d.substr(8, 2)));
  if (m < 1 || m > 12 || dd < 1 || dd > 31) return std::nullopt;
  // Counts from the first of the month and adds the day minus one, so a day past the month's end
  // rolls on: 2025-02-31 becomes 3 March instead of an invalid date.
  const sys_days first = year_month_day{year{y}, month{m}, day{1}};
  return static_cast<long>((first + days{dd - 1}).time_since_epoch().count());
}

// Keeps lines and live entries whose date lies within the range by plain string comparison, sorts
// both, makes the two passes and then appends the leftovers. Building items in this order gives
// amount-diffs first, then missing-app, then missing-bank.
std::vector<ReconcileItem> plainMatch(const std::vector<StatementLine>& lines, const std::vector<Transaction>& txs,
                                      const DateRange& range, const std::string& now) {
  std::vector<StatementLine> ls;
  for (const auto& l : lines) {
    if (range.from <= l.date && l.date <= range.to) ls.push_back(l);
  }
  std::vector<Transaction> es;
  for (const auto& t : txs) {
    if (!t.isTombstone() && range.from <= t.date() && t.date() <= range.to) es.push_back(t);
  }
  // stable_sort keeps input order for lines that tie on date, amount and hash, such as identical
  // lines.
  std::stable_sort(ls.begin(), ls.end(), [](const StatementLine& a, const StatementLine& b) {
    if (int c = compareFrench(a.date, b.date)) return c < 0;
    if (a.montant != b.montant) return a.montant < b.montant;
    return compareFrench(a.hash, b.hash) < 0;
  });
  std::stable_sort(es.begin(), es.end(), [](const Transaction& a, const Transaction& b) {
    if (int c = compareFrench(a.date(), b.date())) return c < 0;
    if (a.montant() != b.montant()) return a.montant() < b.montant();
    return compareFrench(a.id(), b.id()) < 0;
  });
  // nullopt when either date cannot be read, so such a line or entry is never paired and always
  // ends up as a missing item.
  auto distance = [](std::string_view a, std::string_view b) -> std::optional<long> {
    const auto da = plainDay(a), db = plainDay(b);
    if (!da || !db) return std::nullopt;
    return std::labs(*da - *db);
  };
  std::vector<bool> lineDone(ls.size()), entryDone(es.size());
  // Pass 1 runs over every line before pass 2 starts: each line takes the first unused entry, in
  // sorted order, with exactly the same amount within 4 days.
  for (std::size_t i = 0; i < ls.size(); ++i) {
    for (std::size_t j = 0; j < es.size(); ++j) {
      if (entryDone[j] || ls[i].montant != es[j].montant()) continue;
      const auto d = distance(ls[i].date, es[j].date());
      if (d && *d <= 4) {
        lineDone[i] = entryDone[j] = true;
        break;
      }
    }
  }
  std::vector<ReconcileItem> out;
  // Pass 2 looks only at lines still unpaired. 0 and -0.0 both count as non-negative. Example:
  // -62.5 against -50 gives 12.5/62.5 = 0.2, which pairs; -62.6 does not.
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (lineDone[i]) continue;
    for (std::size_t j = 0; j < es.size(); ++j) {
      if (entryDone[j]) continue;
      const double a = ls[i].montant, b = es[j].montant();
      const bool sameSign = (a >= 0 && b >= 0) || (a < 0 && b < 0);
      const auto d = distance(ls[i].date, es[j].date());
      if (!sameSign || !d || *d > 2) continue;
      if (std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)) > 0.2) continue;
      lineDone[i] = entryDone[j] = true;
      const std::string id(es[j].id());
      out.push_back(ReconcileItem{Json{{"id", "m:" + ls[i].hash + ":" + id},
                                       {"type", "amount-diff"},
                                       {"statement", ls[i].toJson()},
                                       {"txId", id},
                                       {"updatedAt", now}}});
      break;
    }
  }
  // Leftover lines, and then leftover entries, come in their sorted order.
  for (std::size_t i = 0; i < ls.size(); ++i) {
    if (!lineDone[i]) {
      out.push_back(ReconcileItem{
          Json{{"id", "s:" + ls[i].hash}, {"type", "missing-app"}, {"statement", ls[i].toJson()}, {"updatedAt", now}}});
    }
  }
  for (std::size_t j = 0; j < es.size(); ++j) {
    if (!entryDone[j]) {
      const std::string id(es[j].id());
      out.push_back(ReconcileItem{Json{{"id", "b:" + id}, {"type", "missing-bank"}, {"txId", id}, {"updatedAt", now}}});
    }
  }
  return out;
}

TEST(MatchStatement, IndexedPassesGiveExactlyThePlainGreedyResult) {
  // A fixed seed makes every round reproducible; the round number is printed when a check fails.
  std::mt19937 rng(20261215);
  auto pick = [&](const auto& options) {
    return options[std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(rng)];
  };
  // Few amounts and days so that ties, exact pairs, near pairs and boundaries happen often;
  // amounts at the 0.2 ratio edge and dates the calendar overflows or cannot read.
  const std::vector<double> amounts = {-50,  -45,      -40,     -39.99, -40.0000001, -60, -62.5,      -62.6,
                                       -3.5, -3.49,    50,      40,     62.5,        0,   -0.0,       0.01,
                                       1e-9, -1234.56, -987.65, 100,    80,          125, 125.0000001};
  const std::vector<std::string> oddDates = {"2025-02-31", "2025-01-1x",       "",
                                             "2025-13-01", "2025-01-15T08:00", "2025-01-00"};
  const std::vector<std::string> labels = {"Café", "CAFÉ", "zoo", "Épicerie", "epicerie", "Loyer", "a-b", "ab", ""};
  const std::vector<std::string> idParts = {"a", "b", "B", "1", "-", "é", "z"};
  auto randomDate = [&] {
    // About one date in twelve is unreadable or overflows the calendar. February days stop at 28,
    // so only oddDates overflow.
    if (rng() % 12 == 0) return pick(oddDates);
    const int month = rng() % 6 == 0 ? 2 : 1;
    const int day = 1 + static_cast<int>(rng() % (month == 2 ? 28 : 31));
    char buf[16];
    std::snprintf(buf, sizeof buf, "2025-%02d-%02d", month, day);
    return std::string(buf);
  };
  std::size_t nonEmptyChecks = 0;
  for (int round = 0; round < 400; ++round) {
    // Each round has up to 39 lines and 39 entries; some rounds have none, which tests empty
    // input.
    const std::size_t nLines = rng() % 40, nEntries = rng() % 40;
    std::vector<StatementLine> lines;
    for (std::size_t i = 0; i < nLines; ++i) lines.push_back(line(randomDate(), pick(amounts), pick(labels)));
    std::vector<Transaction> entries;
    for (std::size_t i = 0; i < nEntries; ++i) {
      std::string id;
      for (int k = 0; k < 3; ++k) id += pick(idParts);
      entries.push_back(entry(id, randomDate(), pick(amounts), rng() % 10 == 0));
    }
    // The range is sometimes random. Taking min and max keeps from no later than to in string
    // order, and an unreadable bound is allowed.
    const std::string from = rng() % 4 == 0 ? randomDate() : "2025-01-01";
    const std::string to = rng() % 4 == 0 ? randomDate() : "2025-02-28";
    const DateRange range{std::min(from, to), std::max(from, to)};
    const auto expected = plainMatch(lines, entries, range, kNow);
    const auto actual = matchStatement(lines, entries, range, kNow);
    // Comparing summaries first gives a readable message on failure; the full comparison then also
    // checks statement and stamp members.
    ASSERT_EQ(summary(actual), summary(expected)) << "round " << round;
    ASSERT_EQ(actual, expected) << "round " << round;
    if (!expected.empty()) ++nonEmptyChecks;
  }
  // Makes sure most rounds produced findings, so the comparison did not pass by only seeing empty
  // results.
  EXPECT_GT(nonEmptyChecks, 300u);
}

// Uses only the characters found in dates and these ids, and checks that compareFrench gives the
// same sign as a byte comparison on them, so sorting by it orders such dates as plain text.
TEST(CompareLocaleText, PlainOrderAgreesWithTheFrenchCollationOnDatesAndIds) {
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789abcdefz-";
  for (int i = 0; i < 20000; ++i) {
    std::string a, b;
    for (std::size_t n = rng() % 6; n > 0; --n) a += alphabet[rng() % alphabet.size()];
    for (std::size_t n = rng() % 6; n > 0; --n) b += alphabet[rng() % alphabet.size()];
    const int plain = a.compare(b);
    const int collated = compareFrench(a, b);
    ASSERT_EQ(plain < 0 ? -1 : (plain > 0 ? 1 : 0), collated) << a << " / " << b;
  }
}

}  // namespace
}  // namespace orvane
