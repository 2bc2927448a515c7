// The one store of the application: the ledger's entries, targets, imported hashes and findings,
// the flags the shell shows, and the change hook that syncs or saves 250 ms after the last change.
//
// Thread rule: loop thread only. Every assignment of an observable field notifies the observers
// (the bridge forwards it to the page as the `state` event with the new revision). Records are
// values: a field is always replaced by a whole new value.
//
// Other areas add operations on top of this object: the vault binding (init, bind, syncNow,
// refresh, switchStore, JSON import/export), the Drive client and the statement check. They
// change state only through the setters below and end every change of the ledger with
// scheduleSync().
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/Result.h"
#include "ledger/LedgerConfig.h"
#include "ledger/LedgerData.h"
#include "ledger/ReconcileItem.h"
#include "ledger/Transaction.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"

namespace orvane {

enum class StoreField {
  Transactions,
  Config,
  ImportedHashes,
  ReconcileItems,
  Ready,
  Bound,
  CoffreName,
  Syncing,
  Reopening,
  ReopenError,
};

// Where the change hook keeps the ledger when no vault is attached: the device cache.
class LedgerCacheSink {
 public:
  virtual ~LedgerCacheSink() = default;
  // Saves the device's copy of the ledger. Called on the loop thread; `done` runs on the loop
  // thread with the outcome.
  virtual void saveLedger(LedgerData data, std::function<void(Status)> done) = 0;
};

class LedgerStore {
 public:
  static constexpr std::chrono::milliseconds kChangeDelay{250};

  // `log` receives the interface's log lines ("Sauvegarde échouée : …"); may be empty.
  LedgerStore(EventLoop& loop, const Clock& clock, LedgerCacheSink& cache, std::string deviceId,
              std::function<void(const std::string&)> log = {});
  ~LedgerStore();
  LedgerStore(const LedgerStore&) = delete;
  LedgerStore& operator=(const LedgerStore&) = delete;

  // Observable state.
  const std::vector<Transaction>& transactions() const { return transactions_; }
  const LedgerConfig& config() const { return config_; }
  const std::vector<std::string>& importedHashes() const { return importedHashes_; }
  const std::vector<ReconcileItem>& reconcileItems() const { return reconcileItems_; }
  bool ready() const { return ready_; }
  bool bound() const { return bound_; }
  const std::string& coffreName() const { return coffreName_; }
  bool syncing() const { return syncing_; }
  bool reopening() const { return reopening_; }
  const std::string& reopenError() const { return reopenError_; }

  void setTransactions(std::vector<Transaction> value);
  void setConfig(LedgerConfig value);
  void setImportedHashes(std::vector<std::string> value);
  void setReconcileItems(std::vector<ReconcileItem> value);
  void setReady(bool value);
  void setBound(bool value);
  void setCoffreName(std::string value);
  void setSyncing(bool value);
  void setReopening(bool value);
  void setReopenError(std::string value);

  // Derived: the entries that are not tombstones, in order. Valid until the next setTransactions.
  const std::vector<Transaction>& visibleTransactions() const;
  // The findings without resolvedAt, in order.
  std::vector<ReconcileItem> pendingReconcile() const;
  // How many findings are pending, without copying them (the shell's badge reads it on every view).
  size_t pendingReconcileCount() const;

  // Internal state shared with the binding.
  const std::string& configUpdatedAt() const { return configUpdatedAt_; }
  void setConfigUpdatedAt(std::string value) { configUpdatedAt_ = std::move(value); }
  const std::string& deviceId() const { return deviceId_; }

  // Editing. Each changes the state at once, then runs the change hook.
  // `fields`: date, cycle, description, montant, panier, sousCategorie (anything else is kept);
  // a new id and updatedAt override any given. The entry goes first.
  void add(const Transaction& fields);
  // Replaces the entry with that id by its tombstone (updatedAt = deletedAt = now).
  void remove(const std::string& id);
  LedgerData toLedgerData() const;

  // The change hook: (re)starts the 250 ms timer; when it fires, syncs with the attached vault or
  // saves the device cache.
  void scheduleSync();
  // Cancels a pending step (leaving a vault). Returns whether one was pending.
  bool cancelPendingChange();
  bool changePending() const { return changeTimer_ != 0; }
  // Runs a pending step at once (the window is closing). Returns whether one was pending.
  bool flushPendingChange();

  // While a vault is attached the change hook calls `runner` instead of saving the device cache;
  // the runner reports the sync's outcome through its callback.
  using SyncRunner = std::function<void(std::function<void(Status)> done)>;
  void attachSync(SyncRunner runner) { syncRunner_ = std::move(runner); }
  void detachSync() { syncRunner_ = nullptr; }
  bool syncAttached() const { return static_cast<bool>(syncRunner_); }

  // Saves toLedgerData() to the device cache; `done` may be empty.
  void saveDeviceCache(std::function<void(Status)> done = {});

  using Observer = std::function<void(StoreField)>;
  int observe(Observer observer);
  void unobserve(int token);
  // Moves at every change of observable state.
  std::uint64_t revision() const { return revision_; }

  // One line of the interface's log: `what` followed by the error's message.
  void log(const std::string& what, const Error& error);

  EventLoop& loop() const { return loop_; }
  const Clock& clock() const { return clock_; }
  LedgerCacheSink& cache() const { return cache_; }

 private:
  void notify(StoreField field);
  void runChangeStep();

  EventLoop& loop_;
  const Clock& clock_;
  LedgerCacheSink& cache_;
  std::string deviceId_;
  std::function<void(const std::string&)> logSink_;

  std::vector<Transaction> transactions_;
  LedgerConfig config_ = defaultLedgerConfig();
  std::vector<std::string> importedHashes_;
  std::vector<ReconcileItem> reconcileItems_;
  bool ready_ = false;
  bool bound_ = false;
  std::string coffreName_;
  bool syncing_ = false;
  bool reopening_ = false;
  std::string reopenError_;
  std::string configUpdatedAt_;

  mutable std::vector<Transaction> visible_;
  mutable bool visibleStale_ = true;

  EventLoop::TimerId changeTimer_ = 0;
  SyncRunner syncRunner_;
  std::map<int, Observer> observers_;
  int nextObserver_ = 1;
  std::uint64_t revision_ = 0;
};

}  // namespace orvane
