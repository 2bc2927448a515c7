/*
 * Wraps a finding's JSON record in a shared immutable Held that caches its id, type, txId,
 * updatedAt and pending flag. Copies of an item share one Held, and edit swaps in a fresh one.
 * mergeReconcileItems joins two lists by id: each id keeps its first position and the record with
 * the newer updatedAt. It takes resolvedAt from the later item when it has one, else from the item
 * kept so far.
 */
#include "ledger/ReconcileItem.h"

#include <unordered_map>

namespace orvane {

namespace {

// A finding's resolvedAt when it has one (present, not null, not an empty text).
const Json* resolution(const ReconcileItem& item) {
  const Json& record = item.toJson();
  if (!record.is_object()) return nullptr;
  auto it = record.find("resolvedAt");
  if (it == record.end() || it->is_null()) return nullptr;
  if (it->is_string() && it->get_ref<const std::string&>().empty()) return nullptr;
  return &*it;
}

bool pendingRecord(const Json& record) {
  // A non-object or a record without resolvedAt is pending. A text, boolean or number resolves it
  // unless it is empty, false or zero; any other value counts as resolved.
  if (!record.is_object()) return true;
  auto it = record.find("resolvedAt");
  if (it == record.end() || it->is_null()) return true;
  if (it->is_string()) return it->get_ref<const std::string&>().empty();
  if (it->is_boolean()) return !it->get<bool>();
  if (it->is_number()) return it->get<double>() == 0;
  return false;
}

// The member `key` of `record` when it is a text, else an empty text.
const std::string* textIn(const Json& record, std::string_view key) {
  // A static empty text lets every Held point at a text without allocating. Pointers into record
  // stay valid because the Held is immutable behind shared_ptr<const>.
  static const std::string kNoText;
  if (!record.is_object()) return &kNoText;
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? &it->get_ref<const std::string&>() : &kNoText;
}

}  // namespace

ReconcileItem::Held::Held(Json held)
    : record(std::move(held)),
      id(textIn(record, "id")),
      type(textIn(record, "type")),
      txId(textIn(record, "txId")),
      updatedAt(textIn(record, "updatedAt")),
      pending(pendingRecord(record)) {}

std::shared_ptr<const ReconcileItem::Held> ReconcileItem::hold(Json record) {
  return std::make_shared<const Held>(std::move(record));
}

ReconcileItem::ReconcileItem(Json record) : held_(hold(std::move(record))) {}

void ReconcileItem::edit(const std::function<void(Json&)>& change) {
  // The change runs on a copy, so other items sharing the old Held keep the unchanged record.
  Json record = held_->record;
  change(record);
  held_ = hold(std::move(record));
}

std::optional<StatementLine> ReconcileItem::statement() const {
  const Json& record = held_->record;
  if (!record.is_object()) return std::nullopt;
  auto it = record.find("statement");
  if (it == record.end() || !it->is_object()) return std::nullopt;
  return StatementLine::fromJson(*it);
}

std::vector<ReconcileItem> mergeReconcileItems(const std::vector<ReconcileItem>& first,
                                               const std::vector<ReconcileItem>& second) {
  std::vector<ReconcileItem> out;
  out.reserve(first.size() + second.size());
  // Ids as views of the items of `first` and `second`, which outlive the map.
  std::unordered_map<std::string_view, size_t> kept;
  kept.reserve(first.size() + second.size());
  auto take = [&](const ReconcileItem& item) {
    // Repeats inside the same list merge too; the map's value is the index in out of the id's
    // first occurrence.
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
    // updatedAt values are compared as texts; on a tie the item already kept wins.
    ReconcileItem merged = item.updatedAt() > current.updatedAt() ? item : current;
    // Unchanged when the base already holds that resolution (or none): the record stays shared.
    const Json& base = merged.toJson();
    const auto at = base.is_object() ? base.find("resolvedAt") : base.end();
    // Base resolvedAt "x" with resolvedValue "x" counts as the same, and so does a null value with
    // the member absent; anything else edits a copy.
    const bool same =
        base.is_object() && (resolvedValue.is_null() ? at == base.end() : at != base.end() && *at == resolvedValue);
    if (!same) {
      merged.edit([&](Json& record) {
        if (!record.is_object()) record = Json::object();
        if (resolvedValue.is_null()) {
          record.erase("resolvedAt");
        } else {
          record["resolvedAt"] = std::move(resolvedValue);
        }
      });
    }
    current = std::move(merged);
  };
  for (const ReconcileItem& item : first) take(item);
  for (const ReconcileItem& item : second) take(item);
  return out;
}

}  // namespace orvane
