// A statement file as the statement check uses it: the file read from the disk and parsed, and the
// user's choice of columns that turns the parsed table into statement lines.
// Thread rules: readStatementTable blocks on the disk (run it on a worker); the rest is plain data.
#pragma once

#include <optional>
#include <string>

#include "common/Result.h"
#include "statements/StatementCsv.h"

namespace orvane {

// The message of a file that gives no header row.
inline constexpr const char* kUnreadableStatement = "Fichier vide ou format non reconnu.";

// Reads the file, decodes it (decodeStatementBytes) and parses it. Fails with
// "Erreur de lecture : …" when the file cannot be read, and with kUnreadableStatement (kind
// Invalid) when it has no header row.
Result<ParsedCsv> readStatementTable(const std::string& path);

// The user's choice of columns: six values pre-filled by the detection. Switching the mode keeps
// the columns of both modes; the same column may serve several roles.
struct ColumnChoice {
  int date = -1;
  int label = -1;
  AmountColumns::Kind mode = AmountColumns::Kind::Single;
  int amount = -1;
  int debit = -1;
  int credit = -1;

  // The detected columns, or every column -1 in mode "single" when nothing was detected.
  static ColumnChoice from(const std::optional<ColumnMapping>& detected);
  // The effective mapping: date and label chosen, and the amount column of "single" or both the
  // debit and credit columns of "debitCredit"; nothing otherwise.
  std::optional<ColumnMapping> effective() const;

  friend bool operator==(const ColumnChoice&, const ColumnChoice&) = default;
};

}  // namespace orvane
