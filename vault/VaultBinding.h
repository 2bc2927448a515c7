// The store's binding to a vault: start-up from the device cache and reopen of the last vault,
// bind, openLocal, switchStore, syncNow, refresh, JSON export and import, and the flags
// `bound`, `syncing`, `reopening`, `reopenError` and `coffreName` of the LedgerStore.
//
// Thread rule: loop thread only. Blocking work (vault files, the device database, settings
// writes) runs on workers through EventLoop::runOnWorker; results are applied on the loop thread.
//
// Syncs of one engine run one at a time: a syncNow asked while another runs waits for it, and
// every request waiting at that moment is served by one next sync. A sync's result is merged into
// the store's state as it is when the result arrives (mergeSnapshots, the store's side first), so
// a change made on the device while the sync ran is never lost; the change hook that the change
// scheduled syncs it. A result that arrives after the store left or changed vault is dropped.
// A request is tied to the engine attached when it was made: when the user leaves that vault
// before the request is served, it still runs against that engine with the store's state as it
// was when the request was made (the edit belongs to that vault), and its result is not taken
// over; if it fails, the change hook saves the device cache. No request is answered "success"
// without a sync.
//
// Every reopen, bind and refresh belongs to the binding under which it started (the epoch): once
// the user leaves the vault, binds another or a newer bind starts, its late callbacks change
// nothing (no engine attached, no flag, no reopenError, no cache key). The cache key is written
// on a worker, one write at a time and in the order asked for, the last one winning.
//
// The binding attaches itself to the store (store.attachSync) while a vault engine is attached,
// so the store's change hook runs syncNow; a failing change-hook sync saves the device cache, so
// that the edit survives a closed window and reaches the vault at the next start, and shows its
// error in `reopenError` (as a failed refresh does) until a later sync of that vault succeeds.
//
// Browser sign-in: only a person's action on Drive may open the browser. Every engine's backend
// asks its SignInGate; the binding opens the gate for the syncs of bind and of a refresh without
// `silent`, and keeps it shut for the start-up reopen, the change hook and silent refreshes,
// which fail with ErrorKind::SignInNeeded instead.
//
// Drive vaults: the Drive side plugs in through setDriveHooks (see DriveHooks below). Without
// hooks, a "drive" ref fails with the message of kDriveUnavailable.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Result.h"
#include "ledger/LedgerStore.h"
#include "platform/DeviceDatabase.h"
#include "platform/FolderPicker.h"
#include "platform/SettingsStore.h"
#include "vault/DeviceCache.h"
#include "vault/StorageBackend.h"
#include "vault/StoreRef.h"
#include "vault/VaultSnapshot.h"
#include "vault/VaultSync.h"

namespace orvane {

inline constexpr const char* kDriveUnavailable = "Google Drive n’est pas disponible";

// Whether the operations of one engine's backend may open a browser sign-in right now. The binding
// sets it on the loop thread before each operation of that engine; the backend reads it on the
// worker that runs the operation.
struct SignInGate {
  std::atomic<bool> open{false};
};

// How the binding reaches Google Drive; installed by the Drive side with setDriveHooks.
struct DriveHooks {
  // The backend of a "drive" ref (its `folderId`). Called on the loop thread: it must not block
  // (getting a token or calling Drive happens inside the backend's own calls, on workers). The
  // backend may start a browser sign-in only while `gate` is open.
  std::function<Result<std::shared_ptr<StorageBackend>>(const StoreRef& ref, std::shared_ptr<const SignInGate> gate)>
      createBackend;
};

struct RefreshOptions {
  bool silent = false;  // no interactive Drive sign-in during the refresh
};

class VaultBinding {
 public:
  using Done = std::function<void(Status)>;
  static constexpr std::chrono::milliseconds kRefreshLimit{20000};

  // `settings` may be null (no settings store: no legacy data, no cache key). Everything given
  // must outlive the binding.
  VaultBinding(LedgerStore& store, DeviceCache& cache, DeviceDatabase& database, SettingsStore* settings,
               FolderPicker& picker);
  ~VaultBinding();
  VaultBinding(const VaultBinding&) = delete;
  VaultBinding& operator=(const VaultBinding&) = delete;

  void setDriveHooks(DriveHooks hooks) { drive_ = std::move(hooks); }

  // The store's state as the local side of a merge (deep copies); without vault meta, a meta with
  // an empty storeId, createdAt = lastWriteAt = now and lastDevice = this device.
  VaultSnapshot currentToStoreState(const std::string& now) const;
  // The snapshot's entries, targets, hashes, findings, meta and config time become the store's;
  // a field that already holds them (the same records) is not set again.
  void applySnapshot(const VaultSnapshot& snapshot);
  // The seed of a new vault from the store's current data.
  VaultSnapshot seedSnapshot(const std::string& now) const;

  // Start-up: fills the store from the device cache (else the legacy data, else an empty ledger),
  // then reopens the most recent vault, setting `ready` in the same turn as what that starts (fast
  // path: bound at once, sync in the background; slow path: `reopening` while the vault loads), so
  // the page never shows the chooser in between. `done` runs when init ends: at
  // once on the fast path, after the reopen on the slow path. Never fails.
  void init(std::function<void()> done = {});
  // While held, the fast path's background sync waits (the store is bound and shows the cache):
  // the program holds it until the window's first frame is painted, so that the sync does not
  // take the processor from the start. Releasing runs a waiting sync once, unless the user left
  // that vault meanwhile. Without a hold it starts at once, as before.
  void holdStartupSync();
  void releaseStartupSync();
  // Opens the vault of `ref`; its content replaces the device's; completes after the first sync.
  void bind(const StoreRef& ref, Done done);
  // Lets the user pick a local folder, creates a vault there when it has none, records it at the
  // head of the recent stores and binds to it. A cancelled chooser completes quietly.
  void openLocal(Done done);
  // Leaves the vault: cancels a pending change step, detaches the engine, forgets the meta, clears
  // `coffreName` and `bound`. The data stays in memory.
  void switchStore();
  // One sync with the attached vault (nothing when none is attached).
  void syncNow(Done done);
  // A syncNow limited to 20 s that reports its failure in `reopenError` ("sync timeout" when the
  // limit passes first); does nothing without an engine or while a reopen or refresh runs.
  void refresh(RefreshOptions options = {}, std::function<void()> done = {});
  // The backend of a ref: a LocalFolderBackend for "local", the Drive hook for "drive" (which may
  // sign in only while `gate` is open).
  Result<std::shared_ptr<StorageBackend>> createBackend(const StoreRef& ref, std::shared_ptr<const SignInGate> gate);

  // The whole-ledger JSON file text of the store's data.
  std::string exportJSON() const;
  // Replaces the entries, targets and hashes by the file's (entries without id, cycle or
  // updatedAt are given one), sets the config time to now and runs the change hook. A file that
  // cannot be read fails and changes nothing.
  Status importJSON(const std::string& text);

  // The window is closing: a change step still pending is cancelled and the device cache saved
  // at once (blocking), so the edit is merged into the vault at the next start. Returns whether a
  // step was pending.
  bool saveBeforeExit();

  bool engineAttached() const { return lane_ != nullptr; }
  const std::optional<VaultMeta>& vaultMeta() const { return meta_; }
  bool syncRunning() const { return lane_ && lane_->running; }

 private:
  struct Request {
    Done done;
    bool signInAllowed = false;  // asked for by a person: the sync may open the browser sign-in
  };
  // One attached engine and its queue of sync requests. Outlives the attachment while a sync of
  // it runs or requests made under it wait.
  struct Lane {
    std::shared_ptr<VaultSync> engine;
    std::shared_ptr<SignInGate> gate;
    bool running = false;
    std::vector<Request> waiting;
    // The store's state when the last waiting request was made; what that request syncs if the
    // user leaves the vault before it is served.
    std::optional<VaultSnapshot> stateAtRequest;
    std::string vaultKey;  // storeRefKey of the vault
    // What the last sync of this vault left on the device (read at start-up), for the first sync.
    std::optional<SyncedVault> synced;
  };
  // A sync's result, with the marks of the vault's cycle files that it left when it succeeded.
  struct SyncOutcome {
    Result<VaultSnapshot> result;
    std::optional<CycleFileMarks> marks;
  };

  void attach(std::shared_ptr<VaultSync> engine, std::shared_ptr<SignInGate> gate, std::string vaultKey);
  void detach();
  void requestSync(Done done, bool signInAllowed);
  void startSync(const std::shared_ptr<Lane>& lane);
  void finishSync(const std::shared_ptr<Lane>& lane, SyncOutcome outcome, std::vector<Request> served);
  // Once the device cache holds exactly `data`, the result of a sync that left `marks`, records them
  // for the next start.
  void recordSynced(const std::string& vaultKey, LedgerData data, CycleFileMarks marks);
  void fillFromCache(std::optional<LedgerData> data);
  void reopenPart(std::function<void()> done);
  void reopenStore(const StoreRef& ref, bool syncFirst, std::function<void()> done);
  void setCacheKey(const std::string& key);
  void writeCacheKey();
  // `syncing` held by one reopen or refresh: only its holder clears it; leaving a vault does too.
  std::uint64_t holdSyncing();
  void releaseSyncing(std::uint64_t hold);
  void dropSyncing();
  template <typename T>
  void work(std::function<T()> job, std::function<void(T)> then);

  LedgerStore& store_;
  DeviceCache& cache_;
  DeviceDatabase& database_;
  SettingsStore* settings_;
  FolderPicker& picker_;
  DriveHooks drive_;

  std::shared_ptr<Lane> lane_;  // the attached engine, or none
  std::optional<VaultMeta> meta_;
  // Moves whenever the binding changes: an engine attached or detached, a bind started, a vault
  // left. A reopen, bind or refresh acts only while the epoch it started under (or set by its own
  // attach) is current.
  std::uint64_t epoch_ = 0;
  bool startupSyncHeld_ = false;
  std::function<void()> startupSync_;  // the fast path's sync, waiting for the release
  int syncsRunning_ = 0;               // of every engine, attached or left
  std::uint64_t syncingHold_ = 0;      // 0: `syncing` is not held
  std::uint64_t nextHold_ = 0;
  std::optional<std::string> cacheKeyWanted_;   // the last key asked for
  std::optional<std::string> cacheKeyWriting_;  // the key being written on a worker
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orvane
