/*
 * Carries out the statement check's actions on a LedgerStore. Each action reads the store's
 * current lists, builds replacement lists, and hands them back through the setters before
 * scheduling a sync. The replacement lists come from the pure functions of Reconcile
 * (matchStatement, markResolved, linkItems) or from edits to copied entries. The resolve actions
 * look the finding up by id, act on its entry or statement line when there is one, then mark it
 * resolved with a time read from the store's clock.
 */
#include "statements/ReconcileOperations.h"

#include "ledger/Time.h"
#include "statements/Categorize.h"

namespace orvane {

namespace {

// Linear search by id; returns the first item with that id, or null when none has it.
const ReconcileItem* findItem(const LedgerStore& store, const std::string& id) {
  for (const auto& item : store.reconcileItems()) {
    if (item.id() == id) return &item;
  }
  return nullptr;
}

void markResolvedInStore(LedgerStore& store, const std::string& id) {
  // markResolved stamps resolvedAt and updatedAt with this one time; an id it does not know leaves
  // the list as it was, yet a sync is still scheduled.
  store.setReconcileItems(markResolved(store.reconcileItems(), id, nowIso(store.clock())));
  store.scheduleSync();
}

// Applies `change` to every entry with the id (tombstones included), as a whole new list.
template <typename Change>
void changeEntry(LedgerStore& store, const std::string& txId, Change change) {
  // The store takes whole lists, so the entries are copied, edited, and set back; every entry with
  // a matching id is changed, not only the first.
  std::vector<Transaction> next = store.transactions();
  for (Transaction& t : next) {
    if (t.has(Transaction::Field::Id) && t.id() == txId) change(t);
  }
  store.setTransactions(std::move(next));
}

}  // namespace

void startReconcile(LedgerStore& store, const std::vector<StatementLine>& lines, const DateRange& range) {
  // The new findings go through mergeReconcileItems, so rerunning a period keeps one item per id
  // and earlier resolutions.
  std::vector<ReconcileItem> found = matchStatement(lines, store.visibleTransactions(), range, nowIso(store.clock()));
  store.setReconcileItems(mergeReconcileItems(store.reconcileItems(), found));
  store.scheduleSync();
}

void resolveIgnore(LedgerStore& store, const std::string& id) { markResolvedInStore(store, id); }

void resolveCreate(LedgerStore& store, const std::string& id) {
  const ReconcileItem* item = findItem(store, id);
  if (item == nullptr) return;
  const std::optional<StatementLine> statement = item->statement();
  if (!statement) return;
  // The history for categorising is built from the visible entries before the new one is added.
  Transaction created =
      statementToTransaction(*statement, buildHistoryIndex(store.visibleTransactions()), nowIso(store.clock()));
  std::vector<Transaction> next;
  next.reserve(store.transactions().size() + 1);
  // The new entry goes first; all existing entries, tombstones included, follow in their order.
  next.push_back(std::move(created));
  next.insert(next.end(), store.transactions().begin(), store.transactions().end());
  store.setTransactions(std::move(next));
  markResolvedInStore(store, id);
}

void resolveDeleteTx(LedgerStore& store, const std::string& id) {
  const ReconcileItem* item = findItem(store, id);
  // A finding without an entry, such as a statement line missing from the ledger, is still
  // resolved below.
  if (item != nullptr && !item->txId().empty()) store.remove(item->txId());
  markResolvedInStore(store, id);
}

void resolveKeepTx(LedgerStore& store, const std::string& id) {
  const ReconcileItem* item = findItem(store, id);
  if (item != nullptr && !item->txId().empty()) {
    // Read once so that every matching entry gets the same updatedAt.
    const std::string now = nowIso(store.clock());
    changeEntry(store, item->txId(), [&](Transaction& t) {
      t.setReconciled(true);
      t.setText(Transaction::Field::UpdatedAt, now);
    });
  }
  markResolvedInStore(store, id);
}

void resolveAmountFromBank(LedgerStore& store, const std::string& id) {
  const ReconcileItem* item = findItem(store, id);
  if (item != nullptr && !item->txId().empty()) {
    // A finding with an entry but no statement line leaves the entry untouched but is still
    // resolved.
    if (const std::optional<StatementLine> statement = item->statement()) {
      const std::string now = nowIso(store.clock());
      changeEntry(store, item->txId(), [&](Transaction& t) {
        t.setMontant(statement->montant);
        t.setReconciled(true);
        t.setText(Transaction::Field::UpdatedAt, now);
      });
    }
  }
  markResolvedInStore(store, id);
}

void linkPair(LedgerStore& store, const std::string& missingAppId, const std::string& missingBankId) {
  store.setReconcileItems(linkItems(store.reconcileItems(), missingAppId, missingBankId, nowIso(store.clock())));
  store.scheduleSync();
}

}  // namespace orvane
