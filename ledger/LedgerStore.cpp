/*
 * Keeps the ledger's state in one object, and every setter, add and remove bumps the revision and
 * notifies observers. Edits change the entries at once, then scheduleSync restarts a single 250 ms
 * timer. When it fires, runChangeStep hands the work to the attached sync runner or else saves a
 * LedgerData snapshot to the device cache, logging any failure. visibleTransactions is a lazily
 * rebuilt cache that setTransactions marks stale and add keeps current.
 */
#include "ledger/LedgerStore.h"

#include <algorithm>
#include <iostream>

#include "ledger/Time.h"

namespace orvane {

LedgerStore::LedgerStore(EventLoop& loop, const Clock& clock, LedgerCacheSink& cache, std::string deviceId,
                         std::function<void(const std::string&)> log)
    : loop_(loop),
      clock_(clock),
      cache_(cache),
      deviceId_(std::move(deviceId)),
      logSink_(std::move(log)),
      configUpdatedAt_(kEarliestTimestamp) {}

LedgerStore::~LedgerStore() {
  // The timer's callback captures this, so it has to be cancelled before the store is destroyed.
  if (changeTimer_ != 0) loop_.cancelTimer(changeTimer_);
}

void LedgerStore::notify(StoreField field) {
  // The revision moves before any observer runs, so an observer reading revision() sees the new
  // value.
  ++revision_;
  // Copy: an observer may add or remove observers.
  auto observers = observers_;
  for (auto& [token, observer] : observers) observer(field);
}

void LedgerStore::setTransactions(std::vector<Transaction> value) {
  transactions_ = std::move(value);
  visibleStale_ = true;
  notify(StoreField::Transactions);
}

void LedgerStore::setConfig(LedgerConfig value) {
  config_ = std::move(value);
  notify(StoreField::Config);
}

void LedgerStore::setImportedHashes(std::vector<std::string> value) {
  importedHashes_ = std::move(value);
  notify(StoreField::ImportedHashes);
}

void LedgerStore::setReconcileItems(std::vector<ReconcileItem> value) {
  reconcileItems_ = std::move(value);
  notify(StoreField::ReconcileItems);
}

void LedgerStore::setReady(bool value) {
  ready_ = value;
  notify(StoreField::Ready);
}

void LedgerStore::setBound(bool value) {
  bound_ = value;
  notify(StoreField::Bound);
}

void LedgerStore::setCoffreName(std::string value) {
  coffreName_ = std::move(value);
  notify(StoreField::CoffreName);
}

void LedgerStore::setSyncing(bool value) {
  syncing_ = value;
  notify(StoreField::Syncing);
}

void LedgerStore::setReopening(bool value) {
  reopening_ = value;
  notify(StoreField::Reopening);
}

void LedgerStore::setReopenError(std::string value) {
  reopenError_ = std::move(value);
  notify(StoreField::ReopenError);
}

const std::vector<Transaction>& LedgerStore::visibleTransactions() const {
  if (visibleStale_) {
    visible_.clear();
    visible_.reserve(transactions_.size());
    for (const Transaction& t : transactions_) {
      if (!t.isTombstone()) visible_.push_back(t);
    }
    visibleStale_ = false;
  }
  return visible_;
}

std::vector<ReconcileItem> LedgerStore::pendingReconcile() const {
  std::vector<ReconcileItem> out;
  for (const auto& item : reconcileItems_) {
    if (item.pending()) out.push_back(item);
  }
  return out;
}

size_t LedgerStore::pendingReconcileCount() const {
  return static_cast<size_t>(std::count_if(reconcileItems_.begin(), reconcileItems_.end(),
                                           [](const ReconcileItem& item) { return item.pending(); }));
}

void LedgerStore::add(const Transaction& fields) {
  Transaction t = fields;
  t.setText(Transaction::Field::Id, newId());
  t.setText(Transaction::Field::UpdatedAt, nowIso(clock_));
  // The new entry goes first; the others stay as they are (a copy of the list would copy every
  // record's handle), and the visible list, when it is current, takes it first too.
  transactions_.insert(transactions_.begin(), std::move(t));
  // A stale list will be rebuilt from transactions_ anyway, so only a current one needs the
  // insert; a tombstone passed in is left out so visible_ keeps matching the filter.
  if (!visibleStale_ && !transactions_.front().isTombstone()) visible_.insert(visible_.begin(), transactions_.front());
  notify(StoreField::Transactions);
  scheduleSync();
}

void LedgerStore::remove(const std::string& id) {
  const std::string now = nowIso(clock_);
  // Marks every entry whose id matches, duplicates included, then goes through setTransactions,
  // which marks the visible list stale. An unknown id still notifies and schedules a sync.
  std::vector<Transaction> next = transactions_;
  for (Transaction& t : next) {
    if (t.has(Transaction::Field::Id) && t.id() == id) {
      t.setText(Transaction::Field::UpdatedAt, now);
      t.setText(Transaction::Field::DeletedAt, now);
    }
  }
  setTransactions(std::move(next));
  scheduleSync();
}

LedgerData LedgerStore::toLedgerData() const {
  LedgerData data;
  data.version = 1;
  data.transactions = transactions_;  // records are immutable values: a copy is a deep copy
  data.config = config_;
  data.importedHashes = importedHashes_;
  return data;
}

void LedgerStore::scheduleSync() {
  if (changeTimer_ != 0) loop_.cancelTimer(changeTimer_);
  // Restarting on each edit folds a burst into one step 250 ms after the last one; the callback
  // clears changeTimer_ first, so changePending is false while the step runs.
  changeTimer_ = loop_.startTimer(kChangeDelay, [this] {
    changeTimer_ = 0;
    runChangeStep();
  });
}

bool LedgerStore::cancelPendingChange() {
  if (changeTimer_ == 0) return false;
  loop_.cancelTimer(changeTimer_);
  changeTimer_ = 0;
  return true;
}

bool LedgerStore::flushPendingChange() {
  // With no timer armed, this returns false without syncing or saving.
  if (!cancelPendingChange()) return false;
  runChangeStep();
  return true;
}

void LedgerStore::runChangeStep() {
  // An attached runner replaces the cache save; a step never does both.
  if (syncRunner_) {
    syncRunner_([this](Status status) {
      if (!status.ok()) log("Synchronisation échouée", status.error());
    });
    return;
  }
  saveDeviceCache([this](Status status) {
    if (!status.ok()) log("Sauvegarde échouée", status.error());
  });
}

void LedgerStore::saveDeviceCache(std::function<void(Status)> done) {
  // done may be empty, so it is checked inside the callback before the call.
  cache_.saveLedger(toLedgerData(), [done = std::move(done)](Status status) {
    if (done) done(std::move(status));
  });
}

int LedgerStore::observe(Observer observer) {
  // Tokens come from a counter starting at 1 and are not handed out twice, so unobserve with an
  // old token erases nothing.
  const int token = nextObserver_++;
  observers_.emplace(token, std::move(observer));
  return token;
}

void LedgerStore::unobserve(int token) { observers_.erase(token); }

void LedgerStore::log(const std::string& what, const Error& error) {
  const std::string line = what + " : " + error.message;
  // Without a log sink, the line goes to standard error.
  if (logSink_) {
    logSink_(line);
  } else {
    std::cerr << line << '\n';
  }
}

}  // namespace orvane
