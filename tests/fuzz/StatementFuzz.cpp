// Statement bytes through decoding, parsing, column detection and conversion, with every mode of
// the columns detected: every line has a finite, non-zero amount and the hash of its fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "statements/StatementCsv.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace orvane;

namespace {

void checkLines(const ParsedCsv& parsed, const ColumnMapping& mapping) {
  const StatementReadResult read = toStatementLines(parsed, mapping);
  FUZZ_CHECK(read.rows.size() + static_cast<size_t>(read.ignored) == parsed.rows.size());
  for (const StatementLine& line : read.rows) {
    FUZZ_CHECK(std::isfinite(line.montant));
    FUZZ_CHECK(line.montant != 0);
    FUZZ_CHECK(line.hash == statementHash(line.date, line.montant, line.libelle));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = decodeStatementBytes(std::string(reinterpret_cast<const char*>(data), size));
  const ParsedCsv parsed = parseCsv(text);
  if (parsed.headers.empty()) return 0;
  if (const std::optional<ColumnMapping> detected = detectColumns(parsed.headers, parsed.rows)) {
    checkLines(parsed, *detected);
  }
  // Every column as the amount, and the first two as debit and credit, as a user may choose them.
  const int columns = static_cast<int>(std::min<size_t>(parsed.headers.size(), 4));
  for (int c = 0; c < columns; ++c) checkLines(parsed, ColumnMapping{0, columns - 1, AmountColumns::single(c)});
  checkLines(parsed, ColumnMapping{0, 0, AmountColumns::debitCredit(0, columns - 1)});
  return 0;
}
