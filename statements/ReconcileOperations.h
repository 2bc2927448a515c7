// The statement check's operations on the ledger store. Each takes the time afresh from the
// store's clock, changes the store through its setters (whole new lists), and ends with the
// store's change hook (scheduleSync), so the vault or the device cache follows 250 ms later.
// Thread rule: the store's loop thread only.
#pragma once

#include <string>
#include <vector>

#include "ledger/LedgerStore.h"
#include "ledger/StatementLine.h"
#include "statements/Reconcile.h"

namespace orvane {

// Folds the findings of a new check of `lines` against the store's non-deleted entries into the
// store's findings (one item per id; an item already resolved stays resolved).
void startReconcile(LedgerStore& store, const std::vector<StatementLine>& lines, const DateRange& range);
// Marks the finding resolved.
void resolveIgnore(LedgerStore& store, const std::string& id);
// A finding with a statement line: a new reconciled entry made from the line, categorised from
// the current ledger, goes first in the store's entries; the finding is resolved. Any other id:
// nothing happens (no change hook either).
void resolveCreate(LedgerStore& store, const std::string& id);
// A finding with an entry: that entry is removed (tombstoned). The finding is resolved in every case.
void resolveDeleteTx(LedgerStore& store, const std::string& id);
// A finding with an entry: that entry gets reconciled true and a new updatedAt. The finding is
// resolved in every case.
void resolveKeepTx(LedgerStore& store, const std::string& id);
// A finding with both: the entry takes the statement's amount, reconciled true and a new
// updatedAt. The finding is resolved in every case.
void resolveAmountFromBank(LedgerStore& store, const std::string& id);
// Joins a "missing-app" finding and a "missing-bank" finding into a new pending "amount-diff".
void linkPair(LedgerStore& store, const std::string& missingAppId, const std::string& missingBankId);

}  // namespace orvane
