/*
 * Turns a bank statement file into statement lines in stages. decodeStatementBytes makes the bytes
 * UTF-8, and parseCsv picks a delimiter from the first line and splits each non-blank line. The
 * first such line becomes the header and the rest are packed into one CsvRows buffer of field
 * texts and end offsets. detectColumns guesses the date, amount and label columns from header
 * words, falling back to the look of the first 20 rows. toStatementLines and tallyStatementLines
 * then read each row's cells through that mapping, sharing rowValue so both skip the same rows.
 */
#include "statements/StatementCsv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/Unicode.h"
#include "statements/TextRules.h"

namespace orvane {

using statements::spaceLengthAt;
using statements::trimJs;

// ---------------------------------------------------------------------------------------------
// Rows

std::size_t CsvRows::fieldCount(std::size_t row) const {
  // A row's fields run from its start index to the next row's start; the last row runs to the end
  // of fieldEnds_. Example: rowStarts_ {0, 3} with five field ends gives row 0 three fields and
  // row 1 two.
  const std::uint64_t begin = rowStarts_[row];
  const std::uint64_t end = row + 1 < rowStarts_.size() ? rowStarts_[row + 1] : fieldEnds_.size();
  return static_cast<std::size_t>(end - begin);
}

std::string_view CsvRows::field(std::size_t row, std::size_t col) const {
  if (col >= fieldCount(row)) return {};
  const std::size_t index = static_cast<std::size_t>(rowStarts_[row]) + col;
  // Fields lie back to back in text_, so a field starts where the previous one, even of the
  // previous row, ended; only the very first field starts at 0. Example: text_ "ab12", fieldEnds_
  // {2, 4}: index 1 is text_[2, 4) = "12".
  const std::uint64_t begin = index == 0 ? 0 : fieldEnds_[index - 1];
  return std::string_view(text_).substr(begin, fieldEnds_[index] - begin);
}

std::vector<std::string> CsvRows::row(std::size_t r) const {
  std::vector<std::string> out;
  const std::size_t n = fieldCount(r);
  out.reserve(n);
  for (std::size_t c = 0; c < n; ++c) out.emplace_back(field(r, c));
  return out;
}

void CsvRows::addRow(const std::vector<std::string>& fields) {
  // No separators are written; the end offsets alone delimit the fields, so an empty vector gives
  // a row with zero fields.
  beginRow();
  for (const auto& f : fields) {
    text_ += f;
    endField();
  }
}

void CsvRows::reserve(std::size_t rows, std::size_t fields, std::size_t bytes) {
  rowStarts_.reserve(rows);
  fieldEnds_.reserve(fields);
  text_.reserve(bytes);
}

std::size_t CsvRows::memoryBytes() const {
  return text_.capacity() + fieldEnds_.capacity() * sizeof(std::uint64_t) +
         rowStarts_.capacity() * sizeof(std::uint64_t);
}

const ColumnAliases& columnAliases() {
  // findColumn tries headers left to right and takes the first that holds any word of a list, so
  // the order of words in a list never chooses between headers.
  static const ColumnAliases aliases{
      {"date", "date operation", "date valeur", "value date", "completed date", "date de fin"},
      {"montant", "amount", "valeur"},
      {"debit", "depense"},
      {"credit", "recette"},
      {"libelle", "description", "nature", "label", "communication", "detail"},
  };
  return aliases;
}

// ---------------------------------------------------------------------------------------------
// File bytes

namespace {

void appendUtf8(std::string& out, char32_t cp) {
  // Handles only code points below U+10000, in one to three bytes, which covers every value
  // fromWindows1252 passes. Example: 0xE9 is below 0x800, so it gives 0xC0 | 3 = C3 and 0x80 |
  // 0x29 = A9.
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Windows-1252 as the WHATWG Encoding Standard defines it: 0x80..0x9F mostly typographic
// characters, the unassigned 0x81, 0x8D, 0x8F, 0x90 and 0x9D mapped to the C1 controls.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 are copied, 0x80 to 0x9F go through the table, and 0xA0 to 0xFF keep their own
// value as code point, so 0xE9 becomes U+00E9. The extra eighth reserved allows for multi-byte
// output.
std::string fromWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (c < 0xA0) {
      appendUtf8(out, kWindows1252High[c - 0x80]);
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

std::string decodeStatementBytes(std::string bytes) {
  // The mark is removed before validating either way; whether it was there then decides how
  // invalid bytes are handled.
  const bool bom = std::string_view(bytes).substr(0, 3) == kUtf8Bom;
  if (bom) bytes.erase(0, 3);
  // Valid UTF-8, plain ASCII included, comes back untouched.
  if (isValidUtf8(bytes)) return bytes;
  if (!bom) return fromWindows1252(bytes);
  // Declared UTF-8 but damaged: every ill-formed sequence becomes U+FFFD.
  return replaceInvalidUtf8(bytes);
}

// ---------------------------------------------------------------------------------------------
// Splitting

namespace {

// One pass over a line: text goes to `buffer`; `endField(start)` is called at each field's end
// with the offset in `buffer` where that field began.
template <typename EndField>
void splitLineInto(std::string_view line, char delimiter, std::string& buffer, EndField&& endField) {
  // Scans in runs: inside quotes only a quote ends a run, outside a quote or the delimiter does,
  // and each run is appended at once. A quote toggles the state wherever it stands, so it groups
  // even mid-field. Example with ';': a;"b;c""d";e gives a, then b;c"d, then e.
  const char* p = line.data();
  const std::size_t n = line.size();
  std::size_t fieldStart = buffer.size();
  bool inQuotes = false;
  std::size_t i = 0;
  while (i < n) {
    std::size_t j = i;
    if (inQuotes) {
      while (j < n && p[j] != '"') ++j;
    } else {
      while (j < n && p[j] != '"' && p[j] != delimiter) ++j;
    }
    buffer.append(p + i, j - i);
    // An unclosed quote runs to the end of the line; the field is still closed after the loop.
    if (j == n) break;
    if (p[j] == '"') {
      if (inQuotes && j + 1 < n && p[j + 1] == '"') {
        buffer.push_back('"');
        i = j + 2;
      } else {
        inQuotes = !inQuotes;
        i = j + 1;
      }
      continue;
    }
    endField(fieldStart);
    fieldStart = buffer.size();
    i = j + 1;
  }
  // The last field is always closed here, so an empty line gives one empty field and a trailing
  // delimiter a final empty field.
  endField(fieldStart);
}

// Trims the field that starts at `start` and runs to the end of `buffer`, in place.
void trimTail(std::string& buffer, std::size_t start) {
  // trimJs returns a view inside the field, so its distance from the field's start is the leading
  // cut. memmove is used because source and target overlap. Example: "  ab " at start 4 gives
  // offset 2, "ab" moved to 4, and size start + 2.
  const std::string_view field = std::string_view(buffer).substr(start);
  const std::string_view kept = trimJs(field);
  if (kept.size() == field.size()) return;
  const std::size_t offset = static_cast<std::size_t>(kept.data() - field.data());
  if (offset != 0) std::memmove(buffer.data() + start, buffer.data() + start + offset, kept.size());
  buffer.resize(start + kept.size());
}

// The line that starts at `pos`: up to the next line feed, a carriage return before it dropped.
// Returns the position after the line feed, or npos at the end of the text.
std::size_t nextLine(std::string_view text, std::size_t pos, std::string_view& line) {
  // Only a carriage return just before a line feed is dropped; one at the very end of the text
  // stays. A text ending in a line feed yields a last empty line, which parseCsv skips as blank.
  const void* found = std::memchr(text.data() + pos, '\n', text.size() - pos);
  if (found == nullptr) {
    line = text.substr(pos);
    return std::string_view::npos;
  }
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  const std::size_t next = end + 1;
  if (end > pos && text[end - 1] == '\r') --end;
  line = text.substr(pos, end - pos);
  return next;
}

}  // namespace

char detectDelimiter(std::string_view text) {
  // Only the first line counts, the whole text when it has no line feed, quoted text included.
  // Ties keep the earlier candidate: two ';' and two ',' give ';'.
  const std::size_t lf = text.find('\n');
  const std::string_view first = text.substr(0, lf);
  const auto count = [&](char c) { return std::count(first.begin(), first.end(), c); };
  char chosen = ';';
  auto best = count(';');
  for (char candidate : {',', '\t'}) {
    const auto n = count(candidate);
    if (n > best) {
      best = n;
      chosen = candidate;
    }
  }
  return chosen;
}

std::vector<std::string> splitCsvLine(std::string_view line, char delimiter) {
  std::vector<std::string> out;
  std::string buffer;
  // The buffer is cleared after each field, so every start is 0 here; each field is trimmed as it
  // is copied out.
  splitLineInto(line, delimiter, buffer, [&](std::size_t start) {
    out.emplace_back(trimJs(std::string_view(buffer).substr(start)));
    buffer.clear();
  });
  return out;
}

ParsedCsv parseCsv(std::string_view text) {
  ParsedCsv out;
  const char delimiter = detectDelimiter(text);
  std::size_t pos = 0;
  bool haveHeader = false;
  while (pos != std::string_view::npos) {
    std::string_view line;
    pos = nextLine(text, pos, line);
    // Blank lines are skipped before the header as well as between rows. Each physical line is
    // split on its own, so a quoted field never spans a line break.
    if (statements::isBlank(line)) continue;
    if (!haveHeader) {
      out.headers = splitCsvLine(line, delimiter);
      haveHeader = true;
      // Sizes the row storage once: about one row per remaining line break.
      if (pos != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        // Line feeds in the rest plus one bound the data rows, blank ones included; header width
        // times that estimates the fields. Wider rows simply grow the vectors.
        const auto lines = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1;
        out.rows.reserve(lines, lines * out.headers.size(), rest.size());
      }
      continue;
    }
    CsvRows& rows = out.rows;
    rows.beginRow();
    std::string& buffer = rows.text();
    // Fields are written straight into the shared buffer and trimmed in place before endField
    // records their end, so no string per field is made.
    splitLineInto(line, delimiter, buffer, [&](std::size_t start) {
      trimTail(buffer, start);
      rows.endField();
    });
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Columns

std::string normalizeHeader(std::string_view header) { return foldAccentsLower(header); }

// Headers are the outer loop, so the leftmost matching header wins whichever word matched.
// Example: headers {"Date valeur", "Montant"} with the amount words match "valeur" in column 0
// first.
int findColumn(const std::vector<std::string>& headers, const std::vector<std::string_view>& words) {
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string normalized = normalizeHeader(headers[i]);
    for (std::string_view w : words) {
      if (normalized.find(w) != std::string::npos) return static_cast<int>(i);
    }
  }
  return -1;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isDateSeparator(char c) { return c == '/' || c == '.' || c == '-'; }

// YYYY-MM-DD at the start of the text.
bool startsWithIsoDay(std::string_view t) {
  return t.size() >= 10 && isDigit(t[0]) && isDigit(t[1]) && isDigit(t[2]) && isDigit(t[3]) && t[4] == '-' &&
         isDigit(t[5]) && isDigit(t[6]) && t[7] == '-' && isDigit(t[8]) && isDigit(t[9]);
}

// Reads a run of digits of length min..max at `i`; returns its length or 0.
std::size_t digitRun(std::string_view t, std::size_t i, std::size_t min, std::size_t max) {
  // The whole digit run is counted and then checked against the bounds, so "123/4/25" fails on the
  // day instead of reading "12".
  std::size_t n = 0;
  while (i + n < t.size() && isDigit(t[i + n])) ++n;
  return n >= min && n <= max ? n : 0;
}

struct DayMonthYear {
  std::string_view day, month, year;
};

// The whole text as d{1,2} sep d{1,2} sep d{2,4}, separators "/", "." or "-".
std::optional<DayMonthYear> readDayMonthYear(std::string_view t) {
  // The year must end the text, so "05/01/2025 10:00" fails while "5/1/2025" reads. Each separator
  // is checked on its own, so "5-1/2025" is accepted.
  std::size_t i = 0;
  const std::size_t d = digitRun(t, i, 1, 2);
  if (d == 0 || i + d >= t.size() || !isDateSeparator(t[i + d])) return std::nullopt;
  const std::size_t mStart = i + d + 1;
  const std::size_t m = digitRun(t, mStart, 1, 2);
  if (m == 0 || mStart + m >= t.size() || !isDateSeparator(t[mStart + m])) return std::nullopt;
  const std::size_t yStart = mStart + m + 1;
  const std::size_t y = digitRun(t, yStart, 2, 4);
  if (y == 0 || yStart + y != t.size()) return std::nullopt;
  return DayMonthYear{t.substr(0, d), t.substr(mStart, m), t.substr(yStart, y)};
}

int smallNumber(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

}  // namespace

bool looksLikeDate(std::string_view cell) {
  // Accepts the shapes parseStatementDate reads, but without its checks on ranges or on what
  // follows an ISO day. "2025-13-45x" therefore looks like a date yet does not parse.
  const std::string_view t = trimJs(cell);
  return startsWithIsoDay(t) || readDayMonthYear(t).has_value();
}

bool looksLikeAmount(std::string_view cell) {
  const std::string_view t = trimJs(cell);
  // A sign, then a digit, then digits, points, commas and spaces in any order. "1,2.3,4" passes
  // here though parseAmount rejects it; a currency sign or parentheses fail.
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i >= t.size() || !isDigit(t[i])) return false;
  ++i;
  while (i < t.size()) {
    const char c = t[i];
    if (isDigit(c) || c == '.' || c == ',') {
      ++i;
    } else if (const std::size_t n = spaceLengthAt(t, i)) {
      i += n;
    } else {
      return false;
    }
  }
  return true;
}

double columnScore(const CsvRows& rows, std::size_t sampleSize, int column, CellTest test) {
  const std::size_t n = std::min(sampleSize, rows.size());
  if (n == 0) return 0;
  std::size_t passed = 0;
  for (std::size_t r = 0; r < n; ++r) {
    // A negative column tests every cell as empty.
    const std::string_view cell = column >= 0 ? rows.field(r, static_cast<std::size_t>(column)) : std::string_view();
    if (test(cell)) ++passed;
  }
  return static_cast<double>(passed) / static_cast<double>(n);
}

namespace {

constexpr std::size_t kSampleRows = 20;
constexpr double kMinimumScore = 0.6;

// The column with the strictly highest score among those `allowed` (leftmost on ties, a score of
// 0 never wins), when that score reaches the minimum; else -1.
template <typename Allowed>
int bestScoredColumn(const std::vector<std::string>& headers, const CsvRows& rows, CellTest test, Allowed allowed) {
  // Example with the 0.6 minimum: scores 0.5 and 0.55 give -1; scores 0.8 and 0.8 give the first
  // of the two.
  int best = -1;
  double bestScore = 0;
  for (std::size_t c = 0; c < headers.size(); ++c) {
    const int column = static_cast<int>(c);
    if (!allowed(column)) continue;
    const double score = columnScore(rows, kSampleRows, column, test);
    if (score > bestScore) {
      bestScore = score;
      best = column;
    }
  }
  return bestScore >= kMinimumScore ? best : -1;
}

}  // namespace

std::optional<ColumnMapping> detectColumns(const std::vector<std::string>& headers, const CsvRows& rows) {
  const ColumnAliases& aliases = columnAliases();
  ColumnMapping mapping;

  // A header word decides first; the data only when no header matches. With neither, there is no
  // mapping at all.
  mapping.date = findColumn(headers, aliases.date);
  if (mapping.date < 0) mapping.date = bestScoredColumn(headers, rows, &looksLikeDate, [](int) { return true; });
  if (mapping.date < 0) return std::nullopt;

  const int debit = findColumn(headers, aliases.debit);
  const int credit = findColumn(headers, aliases.credit);
  // Two columns need both a debit and a credit header; with only one of them the search falls back
  // to the amount words, then to the data.
  if (debit >= 0 && credit >= 0) {
    mapping.amount = AmountColumns::debitCredit(debit, credit);
  } else {
    int amount = findColumn(headers, aliases.amount);
    // A header already taken as the date, such as "date valeur" found through "valeur", cannot
    // also be the amount.
    if (amount == mapping.date) amount = -1;
    if (amount < 0) {
      amount = bestScoredColumn(headers, rows, &looksLikeAmount, [&](int c) { return c != mapping.date; });
    }
    if (amount < 0) return std::nullopt;
    mapping.amount = AmountColumns::single(amount);
  }

  const auto taken = [&](int c) {
    if (c == mapping.date) return true;
    if (mapping.amount.kind == AmountColumns::Kind::Single) return c == mapping.amount.col;
    return c == mapping.amount.debit || c == mapping.amount.credit;
  };
  mapping.description = findColumn(headers, aliases.description);
  if (mapping.description < 0 || taken(mapping.description)) {
    // The free column with the longest sample text (JavaScript lengths, leftmost on ties).
    mapping.description = -1;
    // Starting below zero lets a free column of only empty cells win. Nothing comes back only when
    // every column is taken by the date and amount.
    long longest = -1;
    const std::size_t sample = std::min(kSampleRows, rows.size());
    for (std::size_t c = 0; c < headers.size(); ++c) {
      const int column = static_cast<int>(c);
      if (taken(column)) continue;
      long columnLongest = 0;
      for (std::size_t r = 0; r < sample; ++r) {
        columnLongest = std::max(columnLongest, static_cast<long>(statements::utf16Length(rows.field(r, c))));
      }
      if (columnLongest > longest) {
        longest = columnLongest;
        mapping.description = column;
      }
    }
    if (mapping.description < 0) return std::nullopt;
  }
  return mapping;
}

// ---------------------------------------------------------------------------------------------
// Cells

std::optional<std::string> parseStatementDate(std::string_view text) {
  const std::string_view t = trimJs(text);
  // After an ISO day only the end, a 'T' or a space may follow, so a timestamp keeps its day.
  if (startsWithIsoDay(t) && (t.size() == 10 || t[10] == 'T' || spaceLengthAt(t, 10) != 0)) {
    return std::string(t.substr(0, 10));
  }
  const auto dmy = readDayMonthYear(t);
  if (!dmy) return std::nullopt;
  const int day = smallNumber(dmy->day);
  const int month = smallNumber(dmy->month);
  // Only the plain ranges are checked, not the month's length: 31/02/2025 gives 2025-02-31.
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  std::string out;
  out.reserve(10);
  // A two-digit year is put in the 2000s and one-digit parts are padded: 5/1/25 gives 2025-01-05.
  if (dmy->year.size() == 2) out += "20";
  out += dmy->year;
  out += '-';
  if (dmy->month.size() == 1) out += '0';
  out += dmy->month;
  out += '-';
  if (dmy->day.size() == 1) out += '0';
  out += dmy->day;
  return out;
}

namespace {

// optional sign, digits, optional point and fraction (at least one digit in all), optional
// exponent: what is left of an amount once its separators are settled.
bool isDecimalNumber(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == t.size();
}

}  // namespace

std::optional<double> parseAmount(std::string_view text) {
  const std::string_view t = trimJs(text);
  if (t.empty()) return std::nullopt;
  std::string s;
  s.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    // Every space spaceLengthAt recognises, thousands spaces included, is removed before the
    // separators are read.
    if (const std::size_t n = spaceLengthAt(t, i)) {
      i += n;
    } else {
      s.push_back(t[i++]);
    }
  }
  // A comma followed by one or two final digits is the decimal separator.
  const std::size_t n = s.size();
  const bool decimalComma = (n >= 2 && s[n - 2] == ',' && isDigit(s[n - 1])) ||
                            (n >= 3 && s[n - 3] == ',' && isDigit(s[n - 2]) && isDigit(s[n - 1]));
  // With a decimal comma, points are thousands marks: "-1.234,56" becomes "-1234,56", then
  // "-1234.56". Otherwise commas are dropped: "1,234.56" gives 1234.56, and "1,234", with three
  // final digits, gives 1234. Only the first comma becomes a point; any other makes the check
  // below fail.
  if (decimalComma) {
    std::erase(s, '.');
    s[s.find(',')] = '.';
  } else {
    std::erase(s, ',');
  }
  if (!isDecimalNumber(s)) return std::nullopt;
  // from_chars does not take a leading '+', so it is skipped; a '-' is read by from_chars itself.
  const char* begin = s.data() + (s[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero (a row then ignored); overflow is no amount.
    if (!std::isfinite(std::strtod(begin, nullptr))) return std::nullopt;
    return 0.0;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  // Rounding to cents overflows from about 1.8e306 up: such a value is no amount either.
  const double amount = statements::roundCents(value);
  if (!std::isfinite(amount)) return std::nullopt;
  return amount;
}

std::string statementHash(std::string_view date, double montant, std::string_view libelle) {
  std::string out;
  out.reserve(date.size() + libelle.size() + 16);
  out += date;
  out += '|';
  out += statements::centsText(montant);
  out += '|';
  out += statements::lowerCaseText(libelle);
  return out;
}

namespace {

// The date and amount of row `r` under the mapping; nothing for a row that gives no line (no
// readable date, no amount, or an amount of zero).
struct RowValue {
  std::string date;
  double amount = 0;
};
std::optional<RowValue> rowValue(const CsvRows& rows, std::size_t r, const ColumnMapping& mapping) {
  const auto cell = [&](int column) {
    return column >= 0 ? rows.field(r, static_cast<std::size_t>(column)) : std::string_view();
  };
  std::optional<std::string> date = parseStatementDate(cell(mapping.date));
  if (!date) return std::nullopt;
  double amount = 0;
  if (mapping.amount.kind == AmountColumns::Kind::Single) {
    const std::optional<double> a = parseAmount(cell(mapping.amount.col));
    if (!a) return std::nullopt;
    amount = *a;
  } else {
    // A missing or unreadable cell counts as 0, and the debit counts by its absolute value.
    // Example: credit empty and debit "12,30" or "-12,30" both give 0 - 12.3 = -12.3.
    const double credit = parseAmount(cell(mapping.amount.credit)).value_or(0.0);
    const double debit = parseAmount(cell(mapping.amount.debit)).value_or(0.0);
    amount = credit - std::fabs(debit);
  }
  // Zero also covers rows whose two cells are both empty or cancel out, and a single cell of
  // "0,00".
  if (amount == 0) return std::nullopt;
  return RowValue{std::move(*date), amount};
}

}  // namespace

StatementReadResult toStatementLines(const ParsedCsv& parsed, const ColumnMapping& mapping) {
  StatementReadResult result;
  const CsvRows& rows = parsed.rows;
  result.rows.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::optional<RowValue> value = rowValue(rows, r, mapping);
    if (!value) {
      ++result.ignored;
      continue;
    }
    StatementLine line;
    const std::string_view label =
        mapping.description >= 0 ? rows.field(r, static_cast<std::size_t>(mapping.description)) : std::string_view();
    // Without a label column the libelle is empty. The hash must be built before the date is moved
    // into the line, as it reads value->date.
    line.libelle = std::string(trimJs(label));
    line.hash = statementHash(value->date, value->amount, line.libelle);
    line.date = std::move(value->date);
    line.montant = value->amount;
    result.rows.push_back(std::move(line));
  }
  return result;
}

StatementTally tallyStatementLines(const ParsedCsv& parsed, const ColumnMapping& mapping) {
  StatementTally tally;
  const CsvRows& rows = parsed.rows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::optional<RowValue> value = rowValue(rows, r, mapping);
    if (!value) {
      ++tally.ignored;
      continue;
    }
    // The first line sets both bounds. A later date can't be both below the earliest and above the
    // latest, so one else-if chain is enough. YYYY-MM-DD texts compare in day order.
    if (tally.lines++ == 0) {
      tally.earliest = value->date;
      tally.latest = value->date;
    } else if (value->date < tally.earliest) {
      tally.earliest = value->date;
    } else if (value->date > tally.latest) {
      tally.latest = value->date;
    }
  }
  return tally;
}

}  // namespace orvane
