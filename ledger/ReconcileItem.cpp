#include "ledger/ReconcileItem.h"

namespace orvane {

std::string ReconcileItem::text(const char* key) const {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool ReconcileItem::pending() const {
  if (!record.is_object()) return true;
  auto it = record.find("resolvedAt");
  if (it == record.end() || it->is_null()) return true;
  if (it->is_string()) return it->get_ref<const std::string&>().empty();
  if (it->is_boolean()) return !it->get<bool>();
  if (it->is_number()) return it->get<double>() == 0;
  return false;
}

std::optional<StatementLine> ReconcileItem::statement() const {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("statement");
  if (it == record.end() || !it->is_object()) return std::nullopt;
  return StatementLine::fromJson(*it);
}

}  // namespace orvane
