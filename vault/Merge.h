// How two versions of a ledger merge: the device's (local) and the vault's as just read.
// Conflicts are settled per record by timestamps compared as plain texts; later means strictly
// later, ties go to the local side (or to the first of two copies within one list). Records are
// never dropped: removals travel as tombstones. Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "ledger/LedgerConfig.h"
#include "ledger/ReconcileItem.h"
#include "ledger/Transaction.h"
#include "vault/VaultSnapshot.h"

namespace orvane {

// The entry's deletedAt when it is non-empty and later than its updatedAt, else its updatedAt.
std::string_view effectiveTime(const Transaction& entry);

// One entry per id: the ids of `local` in local order, then the ids found only in `vault` in
// vault order; each id carries the version with the latest effective time (the first seen on a
// tie). Contents beyond id and effective time are not compared.
std::vector<Transaction> mergeTransactions(const std::vector<Transaction>& local,
                                           const std::vector<Transaction>& vault);

// Texts of both lists, each kept once where it first occurs (local first).
std::vector<std::string> mergeImportedHashes(const std::vector<std::string>& local,
                                             const std::vector<std::string>& vault);

struct PickedConfig {
  LedgerConfig config;  // only the winner's `cibles`
  std::string updatedAt;
};
// The vault's config wins when its time is later than the local one; otherwise the local one.
PickedConfig pickConfig(const LedgerConfig& localConfig, const std::string& localUpdatedAt,
                        const LedgerConfig& vaultConfig, const std::string& vaultUpdatedAt);

// Field by field: the larger version, the merges above, and the vault's meta unless its storeId
// is empty (then the local meta).
VaultSnapshot mergeSnapshots(const VaultSnapshot& local, const VaultSnapshot& vault);

// mergeSnapshots(local, vault), and whether sameVaultContent holds for it, told by the merge itself
// as it meets each vault entry (without looking every entry up again).
struct MergedSnapshot {
  VaultSnapshot snapshot;
  bool sameAsVault = false;
};
MergedSnapshot mergeWithVault(const VaultSnapshot& local, const VaultSnapshot& vault);

// True when writing `merged` would not change `vault` in a way that matters: the same entries
// (id and effective time), the same config time, the same hashes and the same findings (id,
// updatedAt, resolvedAt). Order, meta, version and contents beyond the times are left out.
bool sameVaultContent(const VaultSnapshot& merged, const VaultSnapshot& vault);

}  // namespace orvane
