// The whole content of one vault in memory.
#pragma once

#include <string>
#include <vector>

#include "ledger/LedgerConfig.h"
#include "ledger/ReconcileItem.h"
#include "ledger/Time.h"
#include "ledger/Transaction.h"
#include "vault/VaultMeta.h"

namespace orvane {

// The current format version of a vault, written in its marker file ".orvane".
inline constexpr int VAULT_FORMAT_VERSION = 1;

struct VaultSnapshot {
  // Format version as read from the marker file (0 when the marker is not a number);
  // VAULT_FORMAT_VERSION for a snapshot made on this device.
  int version = VAULT_FORMAT_VERSION;
  std::vector<Transaction> transactions;  // tombstones included
  // The targets; a snapshot read from files holds `cibles` and nothing else.
  LedgerConfig config;
  std::string configUpdatedAt = kEarliestTimestamp;
  std::vector<std::string> importedHashes;
  VaultMeta meta;
  std::vector<ReconcileItem> reconcile;  // resolved findings included

  friend bool operator==(const VaultSnapshot&, const VaultSnapshot&) = default;
};

}  // namespace orvane
