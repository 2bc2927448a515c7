// The bank statement reader: the text of a statement exported as CSV -> its header and rows ->
// the guessed columns -> StatementLine records. Pure functions without state; any thread.
//
// Calling order: parseCsv; no headers means the file is unreadable ("Fichier vide ou format non
// reconnu."); detectColumns pre-fills the user's column choice; toStatementLines runs on every
// change of the effective mapping.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/StatementLine.h"

namespace orvane {

// The data rows of a parsed statement. A row may have fewer or more fields than the header row;
// every field is trimmed. Held as one buffer of field texts and their end offsets, so that a
// statement of a million rows costs about its own size rather than a string per field.
class CsvRows {
 public:
  std::size_t size() const { return rowStarts_.size(); }
  bool empty() const { return rowStarts_.empty(); }
  std::size_t fieldCount(std::size_t row) const;
  // The field at `col` of `row`, or the empty text when the row is shorter. Valid while the rows
  // live and are not appended to.
  std::string_view field(std::size_t row, std::size_t col) const;
  std::vector<std::string> row(std::size_t r) const;

  // Appends a row of (already trimmed) fields.
  void addRow(const std::vector<std::string>& fields);
  // Builder steps used by the parser: text is appended to the open field; endField closes it.
  void beginRow() { rowStarts_.push_back(fieldEnds_.size()); }
  void endField() { fieldEnds_.push_back(text_.size()); }
  std::string& text() { return text_; }
  void reserve(std::size_t rows, std::size_t fields, std::size_t bytes);
  // Bytes held, capacity included.
  std::size_t memoryBytes() const;

  friend bool operator==(const CsvRows&, const CsvRows&) = default;

 private:
  std::string text_;                      // the field texts, one after the other
  std::vector<std::uint64_t> fieldEnds_;  // end offset in text_ of each field
  std::vector<std::uint64_t> rowStarts_;  // index in fieldEnds_ of each row's first field
};

struct ParsedCsv {
  std::vector<std::string> headers;  // the fields of the header row
  CsvRows rows;                      // the data rows in file order
};

struct AmountColumns {
  enum class Kind { Single, DebitCredit };
  Kind kind = Kind::Single;
  int col = -1;     // Single: the column of signed amounts
  int debit = -1;   // DebitCredit: money out
  int credit = -1;  // DebitCredit: money in

  static AmountColumns single(int column) { return {Kind::Single, column, -1, -1}; }
  static AmountColumns debitCredit(int debitColumn, int creditColumn) {
    return {Kind::DebitCredit, -1, debitColumn, creditColumn};
  }
  friend bool operator==(const AmountColumns&, const AmountColumns&) = default;
};

// Column indexes, 0-based positions in the header row.
struct ColumnMapping {
  int date = -1;
  int description = -1;
  AmountColumns amount;
  friend bool operator==(const ColumnMapping&, const ColumnMapping&) = default;
};

struct StatementReadResult {
  std::vector<StatementLine> rows;  // in file order
  int ignored = 0;                  // data rows that gave no line
};

// The header words of each role, matched as substrings of normalised headers.
struct ColumnAliases {
  std::vector<std::string_view> date, amount, debit, credit, description;
};
const ColumnAliases& columnAliases();

// The statement file's bytes as text: UTF-8 when they are valid UTF-8 (a leading byte-order mark
// dropped); otherwise the whole file read as Windows-1252, as web browsers do, since many French
// banks still export in it (the five bytes it leaves unassigned become the C1 controls of the
// same value). A file that starts with a UTF-8 byte-order mark is UTF-8 whatever follows; its
// invalid bytes become U+FFFD.
std::string decodeStatementBytes(std::string bytes);

// ";" unless "," or a tab is strictly more frequent on the very first line (even when blank).
char detectDelimiter(std::string_view text);
// Splits one line, with double quotes grouping and "" standing for a quote inside quotes; every
// field trimmed. A line gives at least one field.
std::vector<std::string> splitCsvLine(std::string_view line, char delimiter);
// Cuts at line feeds (an optional carriage return before each), drops blank lines; the first
// remaining line is the header. Never fails: an empty text gives no headers and no rows.
ParsedCsv parseCsv(std::string_view text);

// Lower-cased, decomposed, combining marks dropped: "Date de l'opération" -> "date de l'operation".
std::string normalizeHeader(std::string_view header);
// The leftmost header whose normalised text contains one of the words, or -1.
int findColumn(const std::vector<std::string>& headers, const std::vector<std::string_view>& words);
bool looksLikeDate(std::string_view cell);
bool looksLikeAmount(std::string_view cell);
using CellTest = bool (*)(std::string_view);
// The share (0..1) of the sample rows [0, sampleSize) whose cell in `column` passes the test; a
// missing cell counts as empty; an empty sample scores 0.
double columnScore(const CsvRows& rows, std::size_t sampleSize, int column, CellTest test);
// The columns guessed from the header words and the first 20 rows, or nothing.
std::optional<ColumnMapping> detectColumns(const std::vector<std::string>& headers, const CsvRows& rows);

// "2025-01-15…" or day/month/year with "/", "." or "-" -> YYYY-MM-DD; nothing otherwise.
std::optional<std::string> parseStatementDate(std::string_view text);
// "1 234,56", "-1.234,56", "1,234.56", "+3" -> a number rounded to cents; nothing for anything
// else ("12,50 €", "(12.30)").
std::optional<double> parseAmount(std::string_view text);
// "2025-01-15|-12.30|carrefour market": date, amount with two decimals, label lower-cased.
std::string statementHash(std::string_view date, double montant, std::string_view libelle);
// The lines of the rows under the mapping; rows without a readable date or a non-zero amount are
// counted as ignored.
StatementReadResult toStatementLines(const ParsedCsv& parsed, const ColumnMapping& mapping);

// What toStatementLines would give, without building the lines (no label, no hash): how many
// lines, how many rows ignored, and the earliest and latest of their dates. The label column
// plays no part.
struct StatementTally {
  std::size_t lines = 0;
  int ignored = 0;
  std::string earliest, latest;  // YYYY-MM-DD; empty without lines
  friend bool operator==(const StatementTally&, const StatementTally&) = default;
};
StatementTally tallyStatementLines(const ParsedCsv& parsed, const ColumnMapping& mapping);

}  // namespace orvane
