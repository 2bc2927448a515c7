// The device's copy of the ledger, without what belongs only to a vault (findings, the config's
// time of change, the vault's identity).
#pragma once

#include <string>
#include <vector>

#include "common/Json.h"
#include "ledger/LedgerConfig.h"
#include "ledger/Transaction.h"

namespace orvane {

struct LedgerData {
  int version = 1;
  std::vector<Transaction> transactions;  // tombstones included
  LedgerConfig config = defaultLedgerConfig();
  std::vector<std::string> importedHashes;
};

}  // namespace orvane
