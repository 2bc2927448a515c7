// Labels as banks write them on a statement, for generated statements.
#pragma once

#include <string>
#include <vector>

namespace orvane::bench {

inline const std::vector<std::string>& bankLabels() {
  static const std::vector<std::string> labels = {
      "CB CARREFOUR MARKET 12/01 PARIS 15",
      "PRLV SEPA EDF PARTICULIERS ECH",
      "VIR SEPA LOYER JANVIER",
      "CB BOULANGERIE DU MARCHÉ",
      "CB SNCF INTERNET VOYAGES",
      "PRLV FREE MOBILE FACTURE",
      "CB PHARMACIE DE LA GARE",
      "VIR SALAIRE SOCIÉTÉ GÉNÉRALE",
      "CB AMAZON EU SARL PAYMENTS",
      "RETRAIT DAB 15/01 PARIS OPÉRA",
  };
  return labels;
}

}  // namespace orvane::bench
