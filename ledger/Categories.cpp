/*
 * Holds the one table of known categories and answers each lookup by a linear scan of it by exact
 * category name. The form list, colour role and suggestions all read that same table, so a
 * category added there shows up in every lookup.
 */
#include "ledger/Categories.h"

namespace orvane {

const std::vector<Category>& categories() {
  // A function-local static, built once on the first call and returned by reference for the rest
  // of the program. "Cadeau" and "IT" each sit under two categories, so a suggestion does not
  // identify one category.
  static const std::vector<Category> table = {
      {kRevenus, true, false, 0, "positive", {"Salaire", "Remboursement", "Vente", "Cadeau"}},
      {kBesoin,
       true,
       true,
       35,
       "cat-besoin",
       {"Logement", "Alimentation", "Transport", "Voiture", "Santé", "Assurance", "Abonnement", "Frais bancaires",
        "Sport"}},
      {kEnvie,
       true,
       true,
       20,
       "cat-envie",
       {"Restaurant divers", "Shopping", "Voyage", "Sortie", "Loisir", "Soin", "IT", "Cadeau"}},
      {kDeveloppement, true, true, 10, "cat-dev", {"Formation", "Coaching", "IT"}},
      {kEpargne, true, true, 35, "cat-epargne", {"Investissement", "Épargne de sécurité", "Remboursement crédit"}},
      {kHorsBudget, true, false, 0, "faint", {"Transfert", "Utilisation épargne", "LMNP", "Impôts"}},
      {kImpots, false, false, 0, "negative", {}},
      {kNonCategorise, false, false, 0, "faint", {}},
  };
  return table;
}

std::vector<std::string_view> formCategories() {
  std::vector<std::string_view> names;
  for (const auto& c : categories()) {
    if (c.offeredInForm) names.push_back(c.name);
  }
  return names;
}

std::string_view categoryColourRole(std::string_view panier) {
  for (const auto& c : categories()) {
    if (c.name == panier) return c.colourRole;
  }
  return "faint";
}

std::vector<std::string_view> subCategorySuggestions(std::string_view panier) {
  for (const auto& c : categories()) {
    if (c.name == panier) return c.suggestions;
  }
  return {};
}

}  // namespace orvane
