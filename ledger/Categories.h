// The fixed budget categories ("panier"), their sub-category suggestions and colour roles.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace orvane {

struct Category {
  std::string_view name;
  bool offeredInForm;                         // the entry form offers it
  bool budgeted;                              // it carries a target
  int defaultTarget;                          // whole percent of income; 0 when not budgeted
  std::string_view colourRole;                // theme colour role
  std::vector<std::string_view> suggestions;  // sub-category suggestions, in order
};

// Every known category: the six of the entry form in order, then "Impôts" and "Non catégorisé".
const std::vector<Category>& categories();
// The categories the entry form offers, in order.
std::vector<std::string_view> formCategories();
// Besoin, Envie, Développement, Épargne: the categories that carry a target, in that order.
inline constexpr std::array<std::string_view, 4> BUDGETED_CATEGORIES = {"Besoin", "Envie", "Développement", "Épargne"};
// The colour role of a category name; "faint" for a name not in the table.
std::string_view categoryColourRole(std::string_view panier);
// The sub-category suggestions of a category; none for an unknown name.
std::vector<std::string_view> subCategorySuggestions(std::string_view panier);

inline constexpr std::string_view kRevenus = "Revenus";
inline constexpr std::string_view kBesoin = "Besoin";
inline constexpr std::string_view kEnvie = "Envie";
inline constexpr std::string_view kDeveloppement = "Développement";
inline constexpr std::string_view kEpargne = "Épargne";
inline constexpr std::string_view kHorsBudget = "Hors budget";
inline constexpr std::string_view kImpots = "Impôts";
inline constexpr std::string_view kNonCategorise = "Non catégorisé";
inline constexpr std::string_view kUtilisationEpargne = "Utilisation épargne";

}  // namespace orvane
