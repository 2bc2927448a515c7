#include "vault/Merge.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_set>

namespace orvane {

namespace {

// Ids of the records of a list, each to a position in that list: an open-addressing table sized
// once for its most entries, so that indexing a long list allocates once.
class IdPositions {
 public:
  explicit IdPositions(size_t most) {
    size_t capacity = 16;
    while (capacity < most * 2) capacity <<= 1;
    slots_.assign(capacity, kEmpty);
    mask_ = capacity - 1;
  }

  // The position kept for `id`, or `position` (then kept for it) when the id has none yet; `idAt`
  // gives the id of the record at a kept position.
  template <typename IdAt>
  std::pair<std::uint32_t, bool> findOrAdd(std::string_view id, std::uint32_t position, const IdAt& idAt) {
    for (size_t slot = std::hash<std::string_view>{}(id)&mask_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == kEmpty) {
        slots_[slot] = position;
        return {position, true};
      }
      if (idAt(slots_[slot]) == id) return {slots_[slot], false};
    }
  }

  // The position kept for `id`, or kEmpty when it has none.
  template <typename IdAt>
  std::uint32_t find(std::string_view id, const IdAt& idAt) const {
    for (size_t slot = std::hash<std::string_view>{}(id)&mask_;; slot = (slot + 1) & mask_) {
      if (slots_[slot] == kEmpty || idAt(slots_[slot]) == id) return slots_[slot];
    }
  }

  static constexpr std::uint32_t kEmpty = UINT32_MAX;

 private:
  std::vector<std::uint32_t> slots_;
  size_t mask_ = 0;
};

}  // namespace

std::string_view effectiveTime(const Transaction& entry) {
  const std::string_view deleted = entry.deletedAt();
  const std::string_view updated = entry.updatedAt();
  return !deleted.empty() && deleted > updated ? deleted : updated;
}

namespace {

// Whether two records hold the same id and effective time (at once when they are one record).
bool sameIdAndTime(const Transaction& a, const Transaction& b) {
  return a.sharesRecordWith(b) || (a.id() == b.id() && effectiveTime(a) == effectiveTime(b));
}

}  // namespace

namespace {

// mergeTransactions; `matched`, when given, receives for each entry of the result whether a vault
// entry of that id has its effective time (so the vault holds that version already).
std::vector<Transaction> mergeEntries(const std::vector<Transaction>& local, const std::vector<Transaction>& vault,
                                      std::vector<char>* matched) {
  std::vector<Transaction> out;
  out.reserve(local.size() + vault.size());
  IdPositions kept(local.size() + vault.size());
  auto idAt = [&](std::uint32_t position) -> std::string_view { return out[position].id(); };
  // Where each local record's id went in `out`: a vault record at the same index with the same id
  // (the common case of two versions of one list) goes there without a look-up.
  std::vector<std::uint32_t> placeOfLocal;
  placeOfLocal.reserve(local.size());
  auto take = [&](const Transaction& t, std::uint32_t place) {
    if (place == out.size()) {
      out.push_back(t);
    } else if (!out[place].sharesRecordWith(t) && effectiveTime(t) > effectiveTime(out[place])) {
      out[place] = t;
    }
  };
  for (const Transaction& t : local) {
    const std::uint32_t place = kept.findOrAdd(t.id(), static_cast<std::uint32_t>(out.size()), idAt).first;
    placeOfLocal.push_back(place);
    take(t, place);
  }
  if (matched != nullptr) matched->assign(out.size(), 0);
  for (size_t i = 0; i < vault.size(); ++i) {
    const Transaction& t = vault[i];
    const bool sameId = i < local.size() && (local[i].sharesRecordWith(t) || local[i].id() == t.id());
    const std::uint32_t place =
        sameId ? placeOfLocal[i] : kept.findOrAdd(t.id(), static_cast<std::uint32_t>(out.size()), idAt).first;
    if (matched == nullptr) {
      take(t, place);
      continue;
    }
    // The vault's versions of one id come after every local one, and each replaces the kept one
    // only when strictly later: a version whose time is at least the kept one's is (or equals)
    // the one kept from then on.
    if (place == out.size()) {
      out.push_back(t);
      matched->push_back(1);
    } else if (out[place].sharesRecordWith(t)) {
      (*matched)[place] = 1;
    } else {
      const std::string_view time = effectiveTime(t);
      const std::string_view keptTime = effectiveTime(out[place]);
      if (time > keptTime) out[place] = t;
      if (time >= keptTime) (*matched)[place] = 1;
    }
  }
  return out;
}

// What sameVaultContent compares besides the entries.
bool sameTimesHashesAndFindings(const VaultSnapshot& merged, const VaultSnapshot& vault);

}  // namespace

std::vector<Transaction> mergeTransactions(const std::vector<Transaction>& local,
                                           const std::vector<Transaction>& vault) {
  return mergeEntries(local, vault, nullptr);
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

namespace {

VaultSnapshot mergeWith(const VaultSnapshot& local, const VaultSnapshot& vault, std::vector<char>* matched) {
  VaultSnapshot out;
  out.version = std::max(local.version, vault.version);
  out.transactions = mergeEntries(local.transactions, vault.transactions, matched);
  PickedConfig config = pickConfig(local.config, local.configUpdatedAt, vault.config, vault.configUpdatedAt);
  out.config = std::move(config.config);
  out.configUpdatedAt = std::move(config.updatedAt);
  out.importedHashes = mergeImportedHashes(local.importedHashes, vault.importedHashes);
  out.meta = vault.meta.storeId.empty() ? local.meta : vault.meta;
  out.reconcile = mergeReconcileItems(local.reconcile, vault.reconcile);
  return out;
}

}  // namespace

VaultSnapshot mergeSnapshots(const VaultSnapshot& local, const VaultSnapshot& vault) {
  return mergeWith(local, vault, nullptr);
}

MergedSnapshot mergeWithVault(const VaultSnapshot& local, const VaultSnapshot& vault) {
  std::vector<char> matched;
  MergedSnapshot out{mergeWith(local, vault, &matched), false};
  // The merge holds each id once and every id of the vault: it holds the vault's entries when it
  // has as many and the vault has the time of each.
  out.sameAsVault = out.snapshot.transactions.size() == vault.transactions.size() &&
                    std::find(matched.begin(), matched.end(), 0) == matched.end() &&
                    sameTimesHashesAndFindings(out.snapshot, vault);
  return out;
}

bool sameVaultContent(const VaultSnapshot& merged, const VaultSnapshot& vault) {
  if (merged.transactions.size() != vault.transactions.size()) return false;
  if (!sameTimesHashesAndFindings(merged, vault)) return false;

  // Most often both lists hold the same entries in the same order: each entry is then checked
  // against the one at its index, and only the others are looked up, in a table of the vault's
  // ids whose positions with one id are chained (a vault may hold two copies of one id).
  const auto& vaultEntries = vault.transactions;
  auto vaultIdAt = [&](std::uint32_t position) -> std::string_view { return vaultEntries[position].id(); };
  std::optional<IdPositions> vaultIds;
  std::vector<std::uint32_t> nextWithId;
  for (size_t i = 0; i < merged.transactions.size(); ++i) {
    const Transaction& t = merged.transactions[i];
    if (sameIdAndTime(t, vaultEntries[i])) continue;
    if (!vaultIds) {
      vaultIds.emplace(vaultEntries.size());
      nextWithId.assign(vaultEntries.size(), IdPositions::kEmpty);
      for (std::uint32_t j = 0; j < vaultEntries.size(); ++j) {
        auto [first, added] = vaultIds->findOrAdd(vaultEntries[j].id(), j, vaultIdAt);
        if (!added) {
          nextWithId[j] = nextWithId[first];
          nextWithId[first] = j;
        }
      }
    }
    const std::string_view time = effectiveTime(t);
    bool found = false;
    for (std::uint32_t j = vaultIds->find(t.id(), vaultIdAt); j != IdPositions::kEmpty && !found; j = nextWithId[j]) {
      found = effectiveTime(vaultEntries[j]) == time;
    }
    if (!found) return false;
  }
  return true;
}

namespace {

bool sameTimesHashesAndFindings(const VaultSnapshot& merged, const VaultSnapshot& vault) {
  if (merged.configUpdatedAt != vault.configUpdatedAt) return false;
  if (merged.importedHashes.size() != vault.importedHashes.size()) return false;
  if (merged.reconcile.size() != vault.reconcile.size()) return false;
  if (merged.importedHashes != vault.importedHashes) {
    std::unordered_set<std::string_view> vaultHashes(vault.importedHashes.begin(), vault.importedHashes.end());
    for (const std::string& h : merged.importedHashes) {
      if (!vaultHashes.contains(h)) return false;
    }
  }

  struct Times {
    std::string updatedAt;
    std::string resolvedAt;
  };
  std::unordered_multimap<std::string, Times> vaultItems;
  for (const ReconcileItem& item : vault.reconcile)
    vaultItems.emplace(item.id(), Times{item.updatedAt(), item.resolvedAt()});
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

}  // namespace

}  // namespace orvane
