// The ledger's settings: the target share of the cycle's income for each budget category.
#pragma once

#include <optional>
#include <string_view>

#include "common/Json.h"

namespace orvane {

struct LedgerConfig {
  // Category name -> whole percent, as read (members keep their order; odd values are carried).
  Json cibles = Json::object();

  // The target of a category when it is a number.
  std::optional<double> cible(std::string_view panier) const;
  Json toJson() const;  // {"cibles": {...}}
  // Reads the `cibles` member of an object; anything else gives an empty map.
  static LedgerConfig fromJson(const Json& value);

  friend bool operator==(const LedgerConfig&, const LedgerConfig&) = default;
};

// Besoin 35, Envie 20, Développement 10, Épargne 35.
LedgerConfig defaultLedgerConfig();

}  // namespace orvane
