/*
 * Keeps the recent-vaults list as one JSON array text under a single key: adding reads the whole
 * list, rebuilds it with the new ref first, and writes it back.
 */
#include "vault/RecentStores.h"

#include <unordered_set>

#include "common/JsonText.h"

namespace orvane {

Result<std::vector<StoreRef>> listRecentStores(DeviceDatabase& database) {
  Result<std::optional<std::string>> text = database.get("bindings", "list");
  if (!text.ok()) return text.error();
  std::vector<StoreRef> refs;
  if (!text->has_value()) return refs;
  Result<Json> value = parseJson(**text);
  // A malformed or non-array text counts as empty rather than failing, so the next add overwrites
  // it.
  if (!value.ok() || !value->is_array()) return refs;
  for (const Json& element : *value) refs.push_back(StoreRef::fromJson(element));
  return refs;
}

Status addRecentStore(DeviceDatabase& database, const StoreRef& ref) {
  Result<std::vector<StoreRef>> current = listRecentStores(database);
  if (!current.ok()) return current.error();
  Json list = Json::array();
  std::unordered_set<std::string> seen;
  list.push_back(ref.toJson());
  // Seeding `seen` with the new key drops any older entry for that vault and any stored
  // duplicates; for example [B, A, B] plus A gives [A, B].
  seen.insert(storeRefKey(ref));
  for (const StoreRef& other : *current) {
    if (seen.insert(storeRefKey(other)).second) list.push_back(other.toJson());
  }
  return database.put("bindings", "list", toJsonText(list));
}

Result<std::optional<StoreRef>> mostRecentStore(DeviceDatabase& database) {
  Result<std::vector<StoreRef>> refs = listRecentStores(database);
  if (!refs.ok()) return refs.error();
  if (refs->empty()) return std::optional<StoreRef>();
  return std::optional<StoreRef>(refs->front());
}

}  // namespace orvane
