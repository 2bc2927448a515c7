#include "vault/Merge.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

const std::string& effectiveTime(const Transaction& entry) {
  const std::string& deleted = entry.deletedAt();
  const std::string& updated = entry.updatedAt();
  return !deleted.empty() && deleted > updated ? deleted : updated;
}

std::vector<Transaction> mergeTransactions(const std::vector<Transaction>& local,
                                           const std::vector<Transaction>& vault) {
  std::vector<Transaction> out;
  out.reserve(local.size() + vault.size());
  std::unordered_map<std::string_view, size_t> kept;
  kept.reserve(local.size() + vault.size());
  // Keys view the ids of the input records, which outlive the map.
  auto take = [&](const Transaction& t) {
    auto [it, inserted] = kept.try_emplace(t.id(), out.size());
    if (inserted) {
      out.push_back(t);
    } else if (effectiveTime(t) > effectiveTime(out[it->second])) {
      out[it->second] = t;
    }
  };
  for (const Transaction& t : local) take(t);
  for (const Transaction& t : vault) take(t);
  return out;
}

std::vector<ReconcileItem> mergeReconcileItems(const std::vector<ReconcileItem>& local,
                                               const std::vector<ReconcileItem>& vault) {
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
  for (const ReconcileItem& item : local) take(item);
  for (const ReconcileItem& item : vault) take(item);
  return out;
}

std::vector<std::string> mergeImportedHashes(const std::vector<std::string>& local,
                                             const std::vector<std::string>& vault) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto* list : {&local, &vault}) {
    for (const std::string& h : *list) {
      if (seen.insert(h).second) out.push_back(h);
    }
  }
  return out;
}

PickedConfig pickConfig(const LedgerConfig& localConfig, const std::string& localUpdatedAt,
                        const LedgerConfig& vaultConfig, const std::string& vaultUpdatedAt) {
  const bool vaultWins = vaultUpdatedAt > localUpdatedAt;
  PickedConfig out;
  out.config.cibles = vaultWins ? vaultConfig.cibles : localConfig.cibles;
  out.updatedAt = vaultWins ? vaultUpdatedAt : localUpdatedAt;
  return out;
}

VaultSnapshot mergeSnapshots(const VaultSnapshot& local, const VaultSnapshot& vault) {
  VaultSnapshot out;
  out.version = std::max(local.version, vault.version);
  out.transactions = mergeTransactions(local.transactions, vault.transactions);
  PickedConfig config = pickConfig(local.config, local.configUpdatedAt, vault.config, vault.configUpdatedAt);
  out.config = std::move(config.config);
  out.configUpdatedAt = std::move(config.updatedAt);
  out.importedHashes = mergeImportedHashes(local.importedHashes, vault.importedHashes);
  out.meta = vault.meta.storeId.empty() ? local.meta : vault.meta;
  out.reconcile = mergeReconcileItems(local.reconcile, vault.reconcile);
  return out;
}

bool sameVaultContent(const VaultSnapshot& merged, const VaultSnapshot& vault) {
  if (merged.transactions.size() != vault.transactions.size()) return false;
  if (merged.configUpdatedAt != vault.configUpdatedAt) return false;
  if (merged.importedHashes.size() != vault.importedHashes.size()) return false;
  if (merged.reconcile.size() != vault.reconcile.size()) return false;

  std::unordered_multimap<std::string_view, std::string_view> vaultTimes;
  vaultTimes.reserve(vault.transactions.size());
  for (const Transaction& t : vault.transactions) vaultTimes.emplace(t.id(), effectiveTime(t));
  for (const Transaction& t : merged.transactions) {
    auto [begin, end] = vaultTimes.equal_range(t.id());
    const std::string& time = effectiveTime(t);
    bool found = false;
    for (auto it = begin; it != end && !found; ++it) found = it->second == time;
    if (!found) return false;
  }

  std::unordered_set<std::string_view> vaultHashes(vault.importedHashes.begin(), vault.importedHashes.end());
  for (const std::string& h : merged.importedHashes) {
    if (!vaultHashes.contains(h)) return false;
  }

  struct Times {
    std::string updatedAt;
    std::string resolvedAt;
  };
  std::unordered_multimap<std::string, Times> vaultItems;
  for (const ReconcileItem& item : vault.reconcile) vaultItems.emplace(item.id(), Times{item.updatedAt(), item.resolvedAt()});
  for (const ReconcileItem& item : merged.reconcile) {
    auto [begin, end] = vaultItems.equal_range(item.id());
    const std::string updated = item.updatedAt();
    const std::string resolved = item.resolvedAt();
    bool found = false;
    for (auto it = begin; it != end && !found; ++it) {
      found = it->second.updatedAt == updated && it->second.resolvedAt == resolved;
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace orvane
