// One row of a bank statement as the statement reader gives it. Copies stand inside the
// reconciliation findings, so it is stored in the vault too.
#pragma once

#include <string>

#include "common/Json.h"

namespace orvane {

struct StatementLine {
  std::string date;     // YYYY-MM-DD
  double montant = 0;   // euros, negative for money leaving the account; never 0
  std::string libelle;  // trimmed, may be empty
  std::string hash;     // identity text of the line (date, amount and label), not a digest

  // {"date", "montant", "libelle", "hash"} in that order.
  Json toJson() const;
  // Appends the line as appendJsonText(out, toJson(), depth) does, without building the value.
  void appendJsonText(std::string& out, int depth) const;
  // Missing or odd members read as empty / 0.
  static StatementLine fromJson(const Json& value);

  friend bool operator==(const StatementLine&, const StatementLine&) = default;
};

}  // namespace orvane
