#include "ledger/ReconcileItem.h"

#include <unordered_map>

namespace orvane {

namespace {

// A finding's resolvedAt when it has one (present, not null, not an empty text).
const Json* resolution(const ReconcileItem& item) {
  if (!item.record.is_object()) return nullptr;
  auto it = item.record.find("resolvedAt");
  if (it == item.record.end() || it->is_null()) return nullptr;
  if (it->is_string() && it->get_ref<const std::string&>().empty()) return nullptr;
  return &*it;
}

}  // namespace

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

std::vector<ReconcileItem> mergeReconcileItems(const std::vector<ReconcileItem>& first,
                                               const std::vector<ReconcileItem>& second) {
  std::vector<ReconcileItem> out;
  std::unordered_map<std::string, size_t> kept;
  auto take = [&](const ReconcileItem& item) {
    auto [it, inserted] = kept.try_emplace(item.id(), out.size());
    if (inserted) {
      out.push_back(item);
      return;
    }
    ReconcileItem& current = out[it->second];
    const Json* resolved = resolution(item);
    Json resolvedValue = resolved != nullptr ? *resolved : Json();
    if (resolved == nullptr) {
      if (const Json* own = resolution(current)) resolvedValue = *own;
    }
    ReconcileItem merged = item.updatedAt() > current.updatedAt() ? item : current;
    if (!merged.record.is_object()) merged.record = Json::object();
    if (resolvedValue.is_null()) {
      merged.record.erase("resolvedAt");
    } else {
      merged.record["resolvedAt"] = std::move(resolvedValue);
    }
    current = std::move(merged);
  };
  for (const ReconcileItem& item : first) take(item);
  for (const ReconcileItem& item : second) take(item);
  return out;
}

}  // namespace orvane
