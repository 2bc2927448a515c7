/*
 * Reads, writes and seeds the per-category target percentages, kept as one JSON object; cible
 * yields a value only for numeric members.
 */
#include "ledger/LedgerConfig.h"

#include <string>

namespace orvane {

std::optional<double> LedgerConfig::cible(std::string_view panier) const {
  if (!cibles.is_object()) return std::nullopt;
  auto it = cibles.find(std::string(panier));
  if (it == cibles.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

Json LedgerConfig::toJson() const {
  Json out = Json::object();
  out["cibles"] = cibles;
  return out;
}

LedgerConfig LedgerConfig::fromJson(const Json& value) {
  LedgerConfig config;
  if (value.is_object()) {
    auto it = value.find("cibles");
    // A null cibles keeps the empty default object; any other value, even a non-object, is stored
    // as is, and cible then returns nothing.
    if (it != value.end() && !it->is_null()) config.cibles = *it;
  }
  return config;
}

LedgerConfig defaultLedgerConfig() {
  LedgerConfig config;
  config.cibles["Besoin"] = 35;
  config.cibles["Envie"] = 20;
  config.cibles["Développement"] = 10;
  config.cibles["Épargne"] = 35;
  return config;
}

}  // namespace orvane
