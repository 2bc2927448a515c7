/*
 * Builds the export text as the fixed header followed by one line per entry, each line holding six
 * fields joined by ";". Each field passes through appendField, which quotes it only when it needs
 * quoting.
 */
#include "ledger/TransactionsCsv.h"

#include "ledger/Money.h"

namespace orvane {

namespace {

void appendField(std::string& out, std::string_view field) {
  // Example: a field holding a;b is written as "a;b", and one holding say "x" is written as "say
  // ""x""".
  if (field.find_first_of("\";\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string transactionsToCsv(std::span<const Transaction> entries) {
  std::string out = "Date;Cycle mensuel;Description;Montant;Panier;Sous-catégorie";
  for (const Transaction& t : entries) {
    out += '\n';
    // An entry without an amount gets an empty field rather than a formatted default value.
    const std::string montant = t.has(Transaction::Field::Montant) ? formatMoney(t.montant()) : std::string();
    const std::string_view fields[] = {t.date(), t.cycle(), t.description(), montant, t.panier(), t.sousCategorie()};
    bool first = true;
    for (const std::string_view f : fields) {
      if (!first) out += ';';
      first = false;
      appendField(out, f);
    }
  }
  return out;
}

}  // namespace orvane
