/*
 * Tests the statement CSV pipeline step by step. decodeStatementBytes turns file bytes into UTF-8,
 * and parseCsv picks a delimiter from the first line and splits the header from the rows.
 * detectColumns then maps the date, description and amount columns from header words and sampled
 * values, and toStatementLines and tallyStatementLines turn each row into a dated, signed, hashed
 * line or count it as ignored. Two helpers convert between plain string tables and CsvRows so
 * whole tables can be compared or fed in. The last test checks statements::lowerCaseText against
 * the general lowerCase.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/Unicode.h"
#include "statements/StatementCsv.h"
#include "statements/TextRules.h"

namespace orvane {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Copies each row out of CsvRows by index, keeping its own length, so a whole parse can be
// compared with one EXPECT_EQ.
Rows allRows(const ParsedCsv& p) {
  Rows out;
  for (std::size_t r = 0; r < p.rows.size(); ++r) out.push_back(p.rows.row(r));
  return out;
}

// Builds CsvRows from a hand-written table, rows of any length included, for the functions that
// take parsed rows.
CsvRows rowsOf(const Rows& rows) {
  CsvRows out;
  for (const auto& r : rows) out.addRow(r);
  return out;
}

// The count decides: in "a,b\tc\td" two tabs beat one comma. On ties ';' beats ',' and ',' beats
// tab, and text with no delimiter on the first line gives ';'.
TEST(DetectDelimiter, CountsOnTheVeryFirstLineWithTiesToSemicolonThenComma) {
  struct Case {
    std::string text;
    char expected;
  } cases[] = {
      {"a;b;c,d,e\n1,2,3,4,5,6", ';'},  // two of each: ";" wins the tie
      {"a,b,c;d\n", ','},
      {"a\tb\tc\n", '\t'},
      {"a,b\tc\td\n", '\t'},
      {"a,b\tc\n", ','},                  // "," and tab tie: "," was chosen first
      {"\nDate,Libelle,Montant\n", ';'},  // blank first line: nothing counted
      {"\"a;b\",c,d\n", ','},             // quotes are not considered: 1 ";" against 2 ","
      {"", ';'},
      {"a,b\r\nc;d;e;f", ','},  // only the first line counts
  };
  for (const auto& c : cases) EXPECT_EQ(detectDelimiter(c.text), c.expected) << c.text;
}

// Besides quoting, the cases show that a trailing delimiter adds an empty field, an empty line
// gives one empty field, and fields are trimmed after the quotes are removed.
TEST(SplitCsvLine, QuotesToggleAndDoubledQuotesEscapeInsideQuotes) {
  struct Case {
    std::string line;
    char delimiter;
    std::vector<std::string> expected;
  } cases[] = {
      {"a;b;c", ';', {"a", "b", "c"}},
      {"a;b;", ';', {"a", "b", ""}},
      {"", ';', {""}},
      {"  a ; b\t;  ", ';', {"a", "b", ""}},
      {"15/01/2025;\"1 234,56\";x", ';', {"15/01/2025", "1 234,56", "x"}},
      {"\"Caf\"\"e\";2", ';', {"Caf\"e", "2"}},
      {"\"a;b\";c", ';', {"a;b", "c"}},
      {"ab\"c;d\"e;f", ';', {"abc;de", "f"}},  // a quote in the middle of a field toggles too
      {"\"\"\"\"", ';', {"\""}},
      {"\"\";x", ';', {"", "x"}},  // outside quotes "" opens and closes: nothing added
      {"a,\"b,c\",d", ',', {"a", "b,c", "d"}},
      {"a\tb c\t\"d\"", '\t', {"a", "b c", "d"}},
      {"\u00a0a\u202f;\u3000b\ufeff", ';', {"a", "b"}},  // JavaScript whitespace is trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(splitCsvLine(c.line, c.delimiter), c.expected) << c.line;
}

TEST(ParseCsv, HeaderThenRowsWithBlankLinesDroppedAndOnlyLineFeedsBreaking) {
  // Each CR LF ends a header or row with the CR removed, and the lines holding only CR or spaces
  // are dropped.
  const ParsedCsv p =
      parseCsv("Date;Libellé;Montant\r\n\r\n15/01/2025;Café;-3,50\n   \n16/01/2025;\"Multi\nligne\";2\r");
  EXPECT_EQ(p.headers, (std::vector<std::string>{"Date", "Libellé", "Montant"}));
  // A quoted line break splits the record; a final lone carriage return is trimmed away.
  // The second half opens quotes again and keeps the delimiter inside them.
  EXPECT_EQ(allRows(p), (Rows{{"15/01/2025", "Café", "-3,50"}, {"16/01/2025", "Multi"}, {"ligne;2"}}));

  const ParsedCsv cr = parseCsv("a;b\rc;d\n1;2");  // a carriage return alone is no line break
  // The CR inside "b\rc" stays part of the field, since only a line feed ends a line.
  EXPECT_EQ(cr.headers, (std::vector<std::string>{"a", "b\rc", "d"}));
  EXPECT_EQ(allRows(cr), (Rows{{"1", "2"}}));

  // Input holding nothing but blank lines gives neither a header nor rows.
  for (std::string empty : {"", "\n\n", "  \r\n\t\n"}) {
    const ParsedCsv e = parseCsv(empty);
    EXPECT_TRUE(e.headers.empty());
    EXPECT_TRUE(e.rows.empty());
  }

  // Rows shorter and longer than the header keep their own fields; a missing field reads empty.
  const ParsedCsv ragged = parseCsv("a,b,c\n1\n1,2,3,4\n");
  EXPECT_EQ(allRows(ragged), (Rows{{"1"}, {"1", "2", "3", "4"}}));
  // Reading past the end of a short row gives an empty string rather than failing.
  EXPECT_EQ(ragged.rows.field(0, 2), "");
}

TEST(ParseCsv, BlankFirstLineKeepsSemicolonEvenForACommaHeader) {
  // The first line is blank, so nothing is counted and ';' is kept; the comma header then stays
  // one field.
  const ParsedCsv p = parseCsv("\nDate,Libelle,Montant\n2025-01-15,Cafe,-3\n");
  EXPECT_EQ(p.headers, (std::vector<std::string>{"Date,Libelle,Montant"}));
}

TEST(NormalizeHeader, LowerCasesAndDropsAccents) {
  EXPECT_EQ(normalizeHeader("Date de l'opération"), "date de l'operation");
  EXPECT_EQ(normalizeHeader("DÉBIT EUROS"), "debit euros");
  // Symbols such as € pass through unchanged; only letters lose case and accents.
  EXPECT_EQ(normalizeHeader("Crédit €"), "credit €");
}

TEST(FindColumn, LeftmostHeaderContainingAnyWord) {
  const std::vector<std::string> headers = {"Référence", "Date de valeur", "Date opération", "Montant"};
  // "Date de valeur" at index 1 contains "date" and wins over index 2, even though "date
  // operation" is listed first: the leftmost header decides, not the order of the words.
  EXPECT_EQ(findColumn(headers, {"date operation", "date"}), 1);
  EXPECT_EQ(findColumn(headers, {"montant"}), 3);
  EXPECT_EQ(findColumn(headers, {"label"}), -1);
}

// A date is an ISO year-month-day prefix or day/month/year with separators /, . or -. An amount is
// a signed number with spaces or separators; a currency sign or parentheses reject it.
TEST(ValueTests, DatesAndAmounts) {
  struct Case {
    std::string cell;
    bool date;
    bool amount;
  } cases[] = {
      {"2025-01-15", true, false},
      {"2025-01-15T10:22:00", true, false},
      {"2025-01-15 anything", true, false},
      {"15/01/2025", true, false},
      {"1.2.25", true, true},  // also only digits and dots: both tests pass
      {"1/2-2025", true, false},
      {"15/01/2025 10:00", false, false},
      {"15/01/1", false, false},
      {"115/01/2025", false, false},
      {"-1 234,56", false, true},
      {"+3", false, true},
      {"12,50 €", false, false},
      {"(12.30)", false, false},
      {"-", false, false},
      {"", false, false},
      {" 42 ", false, true},
      {"1\u00a0234,00", false, true},
      {"Café", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(looksLikeDate(c.cell), c.date) << c.cell;
    EXPECT_EQ(looksLikeAmount(c.cell), c.amount) << c.cell;
  }
}

TEST(ColumnScore, ShareOfSampleRowsWithMissingCellsEmpty) {
  // Row 1 has no second cell, which reads as empty and fails the test.
  const CsvRows rows = rowsOf({{"15/01/2025", "x"}, {"16/01/2025"}, {"nope", "y"}, {"", "z"}});
  // Over all four rows, two are dates, giving 0.5; with a sample of 2, both rows checked are
  // dates, giving 1.0.
  EXPECT_DOUBLE_EQ(columnScore(rows, 20, 0, &looksLikeDate), 0.5);
  EXPECT_DOUBLE_EQ(columnScore(rows, 2, 0, &looksLikeDate), 1.0);
  EXPECT_DOUBLE_EQ(columnScore(rows, 20, 1, &looksLikeDate), 0.0);
  // No rows give 0.0 rather than a division by zero.
  EXPECT_DOUBLE_EQ(columnScore(CsvRows{}, 20, 0, &looksLikeDate), 0.0);
}

TEST(DetectColumns, ByHeaderWordsAndByValues) {
  struct Case {
    std::string name;
    std::vector<std::string> headers;
    Rows rows;
    std::optional<ColumnMapping> expected;
  } cases[] = {
      {"valeur stands left of Montant and wins the amount",
       {"Date", "Date de valeur", "Libellé", "Montant"},
       {{"15/01/2025", "16/01/2025", "Café", "-3,50"}},
       ColumnMapping{0, 2, AmountColumns::single(1)}},
      {"debit and credit",
       {"Date", "Libellé", "Débit euros", "Crédit euros"},
       {{"15/01/2025", "Café", "3,50", ""}},
       ColumnMapping{0, 1, AmountColumns::debitCredit(2, 3)}},
      {"by values only: date and amount score 1, the label is the longest text",
       {"A", "B", "C"},
       {{"15/01/2025", "Café", "-3,50"}, {"16/01/2025", "Boulangerie", "12"}},
       ColumnMapping{0, 1, AmountColumns::single(2)}},
      {"a lone debit column is not an amount pair; the amount is found by word",
       {"Date", "Débit", "Montant", "Libellé"},
       {{"15/01/2025", "x", "-1", "Café"}},
       ColumnMapping{0, 3, AmountColumns::single(2)}},
      {"an amount word on the date column counts as none; values decide",
       {"Date valeur", "Libellé", "Somme"},
       {{"15/01/2025", "Café", "-3,50"}},
       ColumnMapping{0, 1, AmountColumns::single(2)}},
      {"a description word on a taken column falls back to the longest free text",
       {"Date", "Libellé montant", "Nature", "Info"},
       {{"15/01/2025", "-3,50", "CB", "Carte bancaire"}},
       ColumnMapping{0, 3, AmountColumns::single(1)}},
      {"longest text among free columns, leftmost on ties, empty columns allowed",
       {"Date", "Montant", "X", "Y"},
       {{"15/01/2025", "1", "", ""}},
       ColumnMapping{0, 2, AmountColumns::single(1)}},
      {"date scores below 0.6: nothing",
       {"A", "B", "C"},
       {{"15/01/2025", "x", "1"}, {"n", "x", "1"}, {"n", "x", "1"}},
       std::nullopt},
      {"date at 0.6 is accepted",
       {"A", "B", "C"},
       {{"15/01/2025", "x", "1"}, {"15/01/2025", "x", "1"}, {"15/01/2025", "x", "1"}, {"n", "x", "1"}, {"n", "x", "1"}},
       ColumnMapping{0, 1, AmountColumns::single(2)}},
      {"no amount column", {"Date", "Libellé"}, {{"15/01/2025", "Café"}}, std::nullopt},
      {"every column taken: no description", {"Date", "Montant"}, {{"15/01/2025", "1"}}, std::nullopt},
      {"no rows and no date word", {"A", "B", "C"}, {}, std::nullopt},
      {"single-byte encoding read as UTF-8 loses the words",
       {"Date", "Libell\ufffd", "D\ufffdbit", "Cr\ufffddit"},
       {{"15/01/2025", "Café", "3,50", ""}},
       ColumnMapping{0, 1, AmountColumns::single(2)}},
  };
  for (const auto& c : cases) {
    // Judging by the cases, ColumnMapping lists the date column, then the description column, then
    // the amount columns.
    EXPECT_EQ(detectColumns(c.headers, rowsOf(c.rows)), c.expected) << c.name;
  }
}

// An ISO prefix is copied without range checks. Day/month/year checks the day from 1 to 31 and the
// month from 1 to 12 but not the days of each month, turns a two-digit year into 20xx (24 to
// 2024), and keeps a three-digit year as it is.
TEST(ParseStatementDate, IsoPrefixAndDayMonthYear) {
  struct Case {
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"2025-01-15", "2025-01-15"},
      {"2025-01-15T10:22:00", "2025-01-15"},
      {" 2025-01-15 10:22 ", "2025-01-15"},
      {"2025-13-45", "2025-13-45"},  // not range-tested in this form
      {"2025-01-15X", std::nullopt},
      {"31/12/24", "2024-12-31"},
      {"1.2.2025", "2025-02-01"},
      {"5-6/125", "125-06-05"},
      {"31/02/2025", "2025-02-31"},
      {"13/13/2025", std::nullopt},
      {"0/12/2025", std::nullopt},
      {"32/12/2025", std::nullopt},
      {"15/01/2025 10:00", std::nullopt},
      {"15/01/2", std::nullopt},
      {"15/01/20255", std::nullopt},
      {"", std::nullopt},
      {"hier", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseStatementDate(c.text), c.expected) << c.text;
}

// Worked rules: a lone point before three digits is a decimal point ("1.234" is 1.234, rounded to
// 1.23), while a lone comma before three digits groups thousands ("1,234" is 1234). Halves round
// away from zero (0.125 to 0.13, -0.125 to -0.13), but 2.675 gives 2.67 because its double lies
// below the half.
TEST(ParseAmount, SeparatorsSignsAndRoundingOnTheStoredDouble) {
  struct Case {
    std::string text;
    std::optional<double> expected;
  } cases[] = {
      {"1 234,56", 1234.56},
      {"-1.234,56", -1234.56},
      {"1,234.56", 1234.56},
      {"12,5", 12.5},
      {"+3", 3},
      {"1.234", 1.23},  // a point before three digits is a decimal point
      {"1\u00a0234,5", 1234.5},
      {"1\u202f234,50", 1234.5},
      {"1,234", 1234},  // a comma before three digits is a thousands separator
      {"1.005", 1.0},   // stored slightly below 1.005
      {"0.125", 0.13},
      {"-0.125", -0.13},
      {"2.675", 2.67},  // stored slightly below
      {"1e3", 1000},
      {".5", 0.5},
      {"0", 0},
      {"12,50 €", std::nullopt},
      {"(12.30)", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"abc", std::nullopt},
      {"1,234,56", std::nullopt},
      {"0x10", std::nullopt},
      {"Infinity", std::nullopt},
      // Rounding to cents multiplies by 100: from about 1.8e306 up it overflows, and that is no
      // amount (it used to give an infinite amount and a hash holding "Infinity").
      {"1e308", std::nullopt},
      {"-1e308", std::nullopt},
      {"1.8e306", std::nullopt},
      {"179769313486231570000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000",
       std::nullopt},
      {"1.7e306", 1.7e306},
      {"1e309", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAmount(c.text), c.expected) << c.text;
}

TEST(ToStatementLines, HugeAmountsNeverGiveAnInfiniteLine) {
  // In single mode the 1e308 row is refused and the other two are kept, giving 2 lines. In
  // debit/credit mode the rows with 1e308 and 1e309 are refused and only row c is kept, giving 1
  // line.
  ParsedCsv p;
  p.headers = {"Date", "Libellé", "Montant", "Débit", "Crédit"};
  p.rows = rowsOf({
      {"15/01/2025", "a", "1e308", "1e308", ""},
      {"16/01/2025", "b", "12,30", "", "1e309"},
      {"17/01/2025", "c", "-1.7e306", "1.7e306", "-1.7e306"},  // the largest amounts still add up
  });
  for (const AmountColumns& amount : {AmountColumns::single(2), AmountColumns::debitCredit(3, 4)}) {
    const StatementReadResult read = toStatementLines(p, ColumnMapping{0, 1, amount});
    // Each row is either a line or counted as ignored, never lost.
    EXPECT_EQ(read.rows.size() + static_cast<size_t>(read.ignored), 3u);
    for (const StatementLine& line : read.rows) {
      EXPECT_TRUE(std::isfinite(line.montant)) << line.libelle;
      EXPECT_EQ(line.hash.find("Infinity"), std::string::npos) << line.hash;
    }
  }
  EXPECT_EQ(toStatementLines(p, ColumnMapping{0, 1, AmountColumns::single(2)}).rows.size(), 2u);
  EXPECT_EQ(toStatementLines(p, ColumnMapping{0, 1, AmountColumns::debitCredit(3, 4)}).rows.size(), 1u);
}

TEST(StatementHash, DateAmountWithTwoDecimalsAndLowerCasedLabel) {
  // The amount always carries two decimals from the rounded double, and the label is lower-cased
  // beyond ASCII, É and Ÿ included; 0.1 + 0.2 still prints 0.30.
  EXPECT_EQ(statementHash("2025-01-15", -12.3, "Carrefour Market"), "2025-01-15|-12.30|carrefour market");
  EXPECT_EQ(statementHash("2025-01-15", 1234.5, "ÉPICERIE Ÿ"), "2025-01-15|1234.50|épicerie ÿ");
  EXPECT_EQ(statementHash("2025-01-15", 0.125, ""), "2025-01-15|0.13|");
  EXPECT_EQ(statementHash("2025-01-15", -1.005, "x"), "2025-01-15|-1.00|x");  // 1.005 is stored below
  EXPECT_EQ(statementHash("2025-01-15", 0.1 + 0.2, "x"), "2025-01-15|0.30|x");
}

TEST(ToStatementLines, SingleAndDebitCreditRowsWithIgnoredCounts) {
  ParsedCsv p;
  p.headers = {"Date", "Libellé", "Montant", "Débit", "Crédit"};
  // Labels are untrimmed here because rowsOf skips splitCsvLine; the expected "Café" shows that
  // toStatementLines trims them itself.
  p.rows = rowsOf({
      {"15/01/2025", "  Café  ", "-3,50", "12,30", ""},  // 0
      {"pas une date", "x", "1", "", "100"},             // 1: unreadable date
      {"16/01/2025", "x", "12,50 €", "", "100"},         // 2: unreadable amount
      {"17/01/2025", "x", "0,00", "", ""},               // 3: zero / both empty
      {"18/01/2025", "", "+3", "-12,30", ""},            // 4: a debit written negative
      {"19/01/2025", "Loyer"},                           // 5: short row, amount missing
      {"20/01/2025", "CAFÉ", "-3,5", "2", "5"},          // 6
  });

  const StatementReadResult single = toStatementLines(p, ColumnMapping{0, 1, AmountColumns::single(2)});
  // Single mode keeps rows 0, 4 and 6 and ignores rows 1, 2, 3 and 5, so a zero amount is ignored
  // while an empty label is kept.
  ASSERT_EQ(single.rows.size(), 3u);
  EXPECT_EQ(single.ignored, 4);
  EXPECT_EQ(single.rows[0], (StatementLine{"2025-01-15", -3.5, "Café", "2025-01-15|-3.50|café"}));
  EXPECT_EQ(single.rows[1], (StatementLine{"2025-01-18", 3, "", "2025-01-18|3.00|"}));
  EXPECT_EQ(single.rows[2].hash, "2025-01-20|-3.50|café");

  const StatementReadResult dc = toStatementLines(p, ColumnMapping{0, 1, AmountColumns::debitCredit(3, 4)});
  // Debit/credit mode keeps rows 0, 2, 4 and 6. Row 2's amount column is never read, and row 4's
  // debit gives -12.3 whether it is written positive or negative.
  ASSERT_EQ(dc.rows.size(), 4u);
  EXPECT_EQ(dc.ignored, 3);  // the unreadable date, both cells empty, the short row
  EXPECT_DOUBLE_EQ(dc.rows[0].montant, -12.3);
  EXPECT_DOUBLE_EQ(dc.rows[1].montant, 100);
  EXPECT_DOUBLE_EQ(dc.rows[2].montant, -12.3);
  EXPECT_DOUBLE_EQ(dc.rows[3].montant, 3);  // credit 5 minus debit 2
}

// The tally is what the columns step shows while the lines themselves are built only for the
// check: it must agree with the lines, in both modes, whatever the order of the dates.
TEST(TallyStatementLines, AgreesWithTheLinesInBothModes) {
  ParsedCsv p;
  p.headers = {"Date", "Libellé", "Montant", "Débit", "Crédit"};
  p.rows = rowsOf({
      {"18/01/2025", "a", "-3,50", "3,50", ""},
      {"pas une date", "b", "1", "", "100"},
      {"03/02/2025", "c", "12,50 €", "", "12,50"},
      {"31/12/2024", "d", "0,00", "", ""},
      {"05/01/2025", "e", "+3", "", "3"},
      {"20/01/2025"},
  });
  for (const AmountColumns& amount : {AmountColumns::single(2), AmountColumns::debitCredit(3, 4)}) {
    const ColumnMapping mapping{0, 1, amount};
    const StatementReadResult lines = toStatementLines(p, mapping);
    const StatementTally tally = tallyStatementLines(p, mapping);
    EXPECT_EQ(tally.lines, lines.rows.size());
    EXPECT_EQ(tally.ignored, lines.ignored);
    // Comparing the dates as strings gives their order because they are year-month-day.
    const auto [first, last] = std::minmax_element(lines.rows.begin(), lines.rows.end(),
                                                   [](const auto& a, const auto& b) { return a.date < b.date; });
    ASSERT_NE(first, lines.rows.end());
    EXPECT_EQ(tally.earliest, first->date);
    EXPECT_EQ(tally.latest, last->date);
  }
  // Single: two lines (the 18th and the 5th); debit / credit: three (up to 3 February).
  EXPECT_EQ(tallyStatementLines(p, ColumnMapping{0, 1, AmountColumns::single(2)}),
            (StatementTally{2, 4, "2025-01-05", "2025-01-18"}));
  EXPECT_EQ(tallyStatementLines(p, ColumnMapping{0, 1, AmountColumns::debitCredit(3, 4)}),
            (StatementTally{3, 3, "2025-01-05", "2025-02-03"}));
  // With date and label swapped, no label reads as a date, so all six rows are ignored and both
  // bounds stay empty.
  EXPECT_EQ(tallyStatementLines(p, ColumnMapping{1, 0, AmountColumns::single(2)}), (StatementTally{0, 6, "", ""}));
}

TEST(ToStatementLines, IdenticalRowsAndCaseOnlyDifferencesShareTheirHash) {
  const ParsedCsv p =
      parseCsv("Date;Libellé;Montant\n15/01/2025;Café;-3,50\n15/01/2025;Café;-3,50\n15/01/2025;CAFÉ;-3,5\n");
  const auto mapping = detectColumns(p.headers, p.rows);
  ASSERT_TRUE(mapping);
  const StatementReadResult r = toStatementLines(p, *mapping);
  // Duplicates are not merged: all three lines remain, and each keeps its own label case.
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0].hash, r.rows[1].hash);
  EXPECT_EQ(r.rows[0].hash, r.rows[2].hash);
  EXPECT_EQ(r.rows[2].libelle, "CAFÉ");
}

TEST(DecodeStatementBytes, Utf8WithBomAndWindows1252) {
  // The UTF-8 byte-order mark is removed; valid UTF-8 without one passes through unchanged.
  EXPECT_EQ(decodeStatementBytes("\xEF\xBB\xBF"
                                 "Date;Libellé"),
            "Date;Libellé");
  EXPECT_EQ(decodeStatementBytes("Date;Libellé"), "Date;Libellé");
  // Windows-1252: é is 0xE9, € is 0x80, ’ is 0x92; the unassigned 0x81 becomes U+0081.
  EXPECT_EQ(decodeStatementBytes("D\xE9"
                                 "bit \x80 l\x92"
                                 "a\x81"),
            "Débit € l’a\u0081");
  // A UTF-8 byte-order mark declares UTF-8 even when a byte is damaged.
  EXPECT_EQ(decodeStatementBytes("\xEF\xBB\xBF"
                                 "D\xE9"
                                 "bit"),
            "D\ufffdbit");
}

TEST(DecodeStatementBytes, AWindows1252ExportGivesItsLinesAndLabels) {
  // A typical export of a French bank in Windows-1252, with a "Date valeur" column that the
  // UTF-8 reading took for the amount.
  const std::string bytes =
      "Date op\xE9ration;Date valeur;Libell\xE9;D\xE9"
      "bit;Cr\xE9"
      "dit\r\n"
      "15/01/2025;16/01/2025;CB CAF\xC9 DE LA GARE;3,50;\r\n"
      "17/01/2025;17/01/2025;VIR SALAIRE;;2 100,00\r\n";
  const ParsedCsv p = parseCsv(decodeStatementBytes(bytes));
  EXPECT_EQ(p.headers[3], "Débit");
  EXPECT_EQ(p.headers[4], "Crédit");
  const auto mapping = detectColumns(p.headers, p.rows);
  ASSERT_TRUE(mapping);
  // "Date valeur" sits at index 1 and is passed over for the date. The description is column 2 and
  // the Débit/Crédit pair is columns 3 and 4.
  EXPECT_EQ(*mapping, (ColumnMapping{0, 2, AmountColumns::debitCredit(3, 4)}));
  const StatementReadResult r = toStatementLines(p, *mapping);
  EXPECT_EQ(r.ignored, 0);
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_EQ(r.rows[0],
            (StatementLine{"2025-01-15", -3.5, "CB CAFÉ DE LA GARE", "2025-01-15|-3.50|cb café de la gare"}));
  // The credit "2 100,00" uses a space to group thousands.
  EXPECT_DOUBLE_EQ(r.rows[1].montant, 2100);
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

TEST(LowerCaseText, AgreesWithTheFullUnicodeLowerCasing) {
  // Every code point up to U+024F, with the text around it in ASCII and Latin-1.
  for (char32_t cp = 1; cp <= 0x24F; ++cp) {
    std::string text = "Ab";
    if (cp < 0x80) {
      text.push_back(static_cast<char>(cp));
    } else {
      // Lead byte 110 followed by the top five bits, then a continuation byte 10 followed by the
      // low six bits.
      text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    text += "ÉÀz";
    EXPECT_EQ(statements::lowerCaseText(text), lowerCase(text)) << static_cast<unsigned>(cp);
  }
  // Greek capital sigma and dotted capital I, beyond the loop's range, must also lower-case the
  // same way in both functions.
  EXPECT_EQ(statements::lowerCaseText("ΣΑΣ İ"), lowerCase("ΣΑΣ İ"));
}

}  // namespace
}  // namespace orvane
