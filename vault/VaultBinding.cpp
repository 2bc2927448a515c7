#include "vault/VaultBinding.h"

#include <algorithm>
#include <utility>

#include "ledger/Time.h"
#include "vault/DeviceSettings.h"
#include "vault/LedgerJson.h"
#include "vault/LocalFolderBackend.h"
#include "vault/Merge.h"
#include "vault/PickStoreFolder.h"
#include "vault/RecentStores.h"

namespace orvane {

VaultBinding::VaultBinding(LedgerStore& store, DeviceCache& cache, DeviceDatabase& database, SettingsStore* settings,
                           FolderPicker& picker)
    : store_(store), cache_(cache), database_(database), settings_(settings), picker_(picker) {}

VaultBinding::~VaultBinding() {
  if (lane_) store_.detachSync();
}

template <typename T>
void VaultBinding::work(std::function<T()> job, std::function<void(T)> then) {
  std::weak_ptr<bool> alive = alive_;
  runBlocking<T>(store_.loop(), std::move(job), [alive, then = std::move(then)](T value) {
    if (!alive.expired()) then(std::move(value));
  });
}

VaultSnapshot VaultBinding::currentToStoreState(const std::string& now) const {
  VaultSnapshot snap;
  snap.version = 1;
  snap.transactions = store_.transactions();  // records are immutable values: copies are deep
  snap.config.cibles = store_.config().cibles;
  snap.configUpdatedAt = store_.configUpdatedAt();
  snap.importedHashes = store_.importedHashes();
  snap.reconcile = store_.reconcileItems();
  if (meta_) {
    snap.meta = *meta_;
  } else {
    snap.meta.createdAt = now;
    snap.meta.lastWriteAt = now;
    snap.meta.lastDevice = store_.deviceId();
  }
  return snap;
}

void VaultBinding::applySnapshot(const VaultSnapshot& snapshot) {
  meta_ = snapshot.meta;
  store_.setConfigUpdatedAt(snapshot.configUpdatedAt);
  // Only what differs is set: a sync that changed nothing leaves the screens' views as they are.
  const std::vector<Transaction>& entries = store_.transactions();
  if (entries.size() != snapshot.transactions.size() ||
      !std::equal(entries.begin(), entries.end(), snapshot.transactions.begin(),
                  [](const Transaction& a, const Transaction& b) { return a.sharesRecordWith(b); }))
    store_.setTransactions(snapshot.transactions);
  if (!(store_.config() == snapshot.config)) store_.setConfig(snapshot.config);
  if (store_.importedHashes() != snapshot.importedHashes) store_.setImportedHashes(snapshot.importedHashes);
  if (store_.reconcileItems() != snapshot.reconcile) store_.setReconcileItems(snapshot.reconcile);
}

VaultSnapshot VaultBinding::seedSnapshot(const std::string& now) const {
  return newVaultSnapshot(store_.toLedgerData(), store_.deviceId(), now);
}

Result<std::shared_ptr<StorageBackend>> VaultBinding::createBackend(const StoreRef& ref,
                                                                    std::shared_ptr<const SignInGate> gate) {
  if (ref.backend == "local") return std::shared_ptr<StorageBackend>(std::make_shared<LocalFolderBackend>(ref.path));
  if (!drive_.createBackend) return Error(ErrorKind::Failed, kDriveUnavailable);
  return drive_.createBackend(ref, std::move(gate));
}

// --- cache key and the `syncing` flag ---

void VaultBinding::setCacheKey(const std::string& key) {
  if (settings_ == nullptr) return;
  cacheKeyWanted_ = key;
  if (!cacheKeyWriting_) writeCacheKey();
}

// One write at a time: a key asked for while another is written is written after it.
void VaultBinding::writeCacheKey() {
  cacheKeyWriting_ = cacheKeyWanted_;
  SettingsStore* settings = settings_;
  const std::string key = *cacheKeyWanted_;
  work<bool>(
      [settings, key] {
        (void)settings->set(kCacheKeyKey, key);
        return true;
      },
      [this, key](bool) {
        cacheKeyWriting_.reset();
        if (cacheKeyWanted_ != key) writeCacheKey();
      });
}

std::uint64_t VaultBinding::holdSyncing() {
  syncingHold_ = ++nextHold_;
  store_.setSyncing(true);
  return syncingHold_;
}

void VaultBinding::releaseSyncing(std::uint64_t hold) {
  if (syncingHold_ != hold) return;
  syncingHold_ = 0;
  store_.setSyncing(false);
}

void VaultBinding::dropSyncing() {
  if (syncingHold_ == 0) return;
  syncingHold_ = 0;
  store_.setSyncing(false);
}

// --- engine and syncs ---

void VaultBinding::attach(std::shared_ptr<VaultSync> engine, std::shared_ptr<SignInGate> gate, std::string vaultKey) {
  lane_ = std::make_shared<Lane>();
  lane_->engine = std::move(engine);
  lane_->gate = std::move(gate);
  lane_->vaultKey = std::move(vaultKey);
  ++epoch_;
  std::weak_ptr<bool> alive = alive_;
  std::weak_ptr<Lane> lane = lane_;
  store_.attachSync([this, alive, lane](std::function<void(Status)> done) {
    if (alive.expired()) return;
    requestSync(
        [this, alive, lane, done = std::move(done)](Status s) {
          if (!alive.expired()) {
            // A failed change-hook sync keeps the edit on the device: it reaches the vault later.
            if (!s.ok()) store_.saveDeviceCache();
            // Shown like a failed refresh while that vault stays attached; a success clears it.
            if (!lane.expired() && lane.lock() == lane_) store_.setReopenError(s.ok() ? "" : s.error().message);
          }
          done(std::move(s));
        },
        false);
  });
}

void VaultBinding::detach() {
  lane_.reset();
  ++epoch_;
  store_.detachSync();
}

void VaultBinding::syncNow(Done done) { requestSync(std::move(done), false); }

void VaultBinding::requestSync(Done done, bool signInAllowed) {
  if (!lane_) {
    if (done) done(Status::success());
    return;
  }
  lane_->waiting.push_back(Request{std::move(done), signInAllowed});
  if (lane_->running) {
    lane_->stateAtRequest = currentToStoreState(nowIso(store_.clock()));
  } else {
    startSync(lane_);
  }
}

void VaultBinding::startSync(const std::shared_ptr<Lane>& lane) {
  lane->running = true;
  ++syncsRunning_;
  std::vector<Request> served = std::move(lane->waiting);
  lane->waiting.clear();
  const std::string now = nowIso(store_.clock());
  // The attached vault syncs the store's state as it is now; a vault left syncs the state of the
  // moment its last request was made, when it was still attached.
  auto local = std::make_shared<VaultSnapshot>(lane == lane_ ? currentToStoreState(now) : *lane->stateAtRequest);
  lane->stateAtRequest.reset();
  lane->gate->open =
      std::any_of(served.begin(), served.end(), [](const Request& r) { return r.signInAllowed; }) && lane == lane_;
  std::shared_ptr<VaultSync> engine = lane->engine;
  // The first sync after a start may skip reading the vault's entries when the device holds just
  // what the last sync left (the device cache's value is that sync's result, untouched since).
  std::optional<SyncedVault> synced = std::move(lane->synced);
  lane->synced.reset();
  std::optional<LedgerData> data;
  if (synced && lane == lane_) data = store_.toLedgerData();
  DeviceCache* cache = &cache_;
  work<SyncOutcome>(
      [engine, local, now, cache, synced = std::move(synced), data = std::move(data)]() mutable {
        const CycleFileMarks* marks = nullptr;
        if (data && cache->fingerprintOf(*data) == synced->cache) marks = &synced->cycles;
        data.reset();
        Result<VaultSnapshot> result = syncStep(*engine, std::move(*local), now, nullptr, marks);
        std::optional<CycleFileMarks> left;
        if (result.ok() && engine->hasMarks()) left = engine->marks();
        return SyncOutcome{std::move(result), std::move(left)};
      },
      [this, lane, served = std::move(served)](SyncOutcome outcome) mutable {
        finishSync(lane, std::move(outcome), std::move(served));
      });
}

void VaultBinding::finishSync(const std::shared_ptr<Lane>& lane, SyncOutcome outcome, std::vector<Request> served) {
  lane->running = false;
  lane->gate->open = false;
  --syncsRunning_;
  const Result<VaultSnapshot>& result = outcome.result;
  if (result.ok() && lane == lane_) {
    // Merge into the state as it is now: changes made while the sync ran stay.
    const VaultSnapshot current = currentToStoreState(nowIso(store_.clock()));
    applySnapshot(mergeSnapshots(current, *result));
    LedgerData data = store_.toLedgerData();
    // The store holds the sync's very result (no change came meanwhile): once the device cache
    // holds it, the marks the sync left describe the vault that holds it too.
    const bool asSynced = outcome.marks && data.config == result->config &&
                          data.importedHashes == result->importedHashes &&
                          data.transactions.size() == result->transactions.size() &&
                          std::equal(data.transactions.begin(), data.transactions.end(), result->transactions.begin(),
                                     [](const Transaction& a, const Transaction& b) { return a.sharesRecordWith(b); });
    if (!asSynced) {
      store_.saveDeviceCache();
    } else {
      std::weak_ptr<bool> alive = alive_;
      store_.saveDeviceCache([this, alive, key = lane->vaultKey, data = std::move(data),
                              marks = std::move(*outcome.marks)](Status saved) mutable {
        if (saved.ok() && !alive.expired()) recordSynced(key, std::move(data), std::move(marks));
      });
    }
  }
  const Status status = result.ok() ? Status::success() : Status(result.error());
  for (Request& request : served) {
    if (request.done) request.done(status);
  }
  if (lane->running || lane->waiting.empty()) return;
  if (lane == lane_ || lane->stateAtRequest) return startSync(lane);
  // Cannot happen (a request waits only behind a running sync, which records the state), but no
  // request is ever answered "success" without a sync.
  std::vector<Request> rest = std::move(lane->waiting);
  lane->waiting.clear();
  for (Request& request : rest) {
    if (request.done) request.done(Error(ErrorKind::Failed, "Synchronisation abandonnée : le coffre a été quitté."));
  }
}

void VaultBinding::recordSynced(const std::string& vaultKey, LedgerData data, CycleFileMarks marks) {
  DeviceCache* cache = &cache_;
  work<bool>(
      [cache, vaultKey, data = std::move(data), marks = std::move(marks)]() mutable {
        // A later save may have replaced the cache's value meanwhile: then nothing is recorded.
        std::optional<TextFingerprint> held = cache->fingerprintOf(data);
        if (held) (void)cache->saveSyncedBlocking(SyncedVault{vaultKey, *held, std::move(marks)});
        return true;
      },
      [](bool) {});
}

// --- start-up ---

void VaultBinding::init(std::function<void()> done) {
  DeviceCache* cache = &cache_;
  work<Result<std::optional<LedgerData>>>([cache] { return cache->loadBlocking(); },
                                          [this, done = std::move(done)](Result<std::optional<LedgerData>> data) {
                                            fillFromCache(data.ok() ? std::move(*data) : std::nullopt);
                                            // `ready` comes with the choice of what to show (in
                                            // reopenPart), so the chooser never flashes before
                                            // the frame of the vault about to be reopened.
                                            reopenPart(done);
                                          });
}

void VaultBinding::fillFromCache(std::optional<LedgerData> data) {
  if (!data) {
    data = readLegacyData(settings_);
    if (!data) data = LedgerData{};
    cache_.saveLedger(*data, [](Status) {});  // a failure here is ignored
  }
  repairIncomingEntries(data->transactions, nowIso(store_.clock()));
  store_.setTransactions(std::move(data->transactions));
  store_.setConfig(data->config);
  store_.setImportedHashes(std::move(data->importedHashes));
}

void VaultBinding::holdStartupSync() { startupSyncHeld_ = true; }

void VaultBinding::releaseStartupSync() {
  startupSyncHeld_ = false;
  if (auto sync = std::exchange(startupSync_, {})) sync();
}

void VaultBinding::reopenPart(std::function<void()> done) {
  DeviceDatabase* database = &database_;
  const std::uint64_t epoch = epoch_;
  work<Result<std::optional<StoreRef>>>(
      [database] { return mostRecentStore(*database); },
      [this, epoch, done = std::move(done)](Result<std::optional<StoreRef>> recent) {
        auto end = [&done] {
          if (done) done();
        };
        store_.setReady(true);              // with `bound` or `reopening` below, in the same turn
        if (epoch != epoch_) return end();  // the user chose a vault meanwhile
        if (!recent.ok()) {
          store_.setReopenError("lecture binding: " + recent.error().message);
          return end();
        }
        if (!recent->has_value()) {
          store_.setReopenError("aucun coffre récent enregistré");
          return end();
        }
        const StoreRef ref = **recent;
        store_.setCoffreName(storeDisplayName(ref));
        const std::optional<std::string> cacheKey = settings_ != nullptr ? settings_->get(kCacheKeyKey) : std::nullopt;
        if (cacheKey && *cacheKey == storeRefKey(ref) && !store_.transactions().empty()) {
          store_.setBound(true);
          if (startupSyncHeld_) {
            startupSync_ = [this, ref, epoch] {
              if (epoch == epoch_) reopenStore(ref, true, {});
            };
          } else {
            reopenStore(ref, true, {});
          }
          return end();
        }
        store_.setReopening(true);
        reopenStore(ref, false, [this, done] {
          store_.setReopening(false);
          if (done) done();
        });
      });
}

void VaultBinding::reopenStore(const StoreRef& ref, bool syncFirst, std::function<void()> done) {
  // The epoch this reopen acts under: the one it started in, then the one of its own attach.
  auto epoch = std::make_shared<std::uint64_t>(epoch_);
  auto current = [this, epoch] { return *epoch == epoch_; };
  const std::uint64_t hold = holdSyncing();
  // The start-up never opens a browser sign-in: the gate of its engine stays shut.
  auto gate = std::make_shared<SignInGate>();

  auto finish = [this, hold, done] {
    releaseSyncing(hold);
    if (done) done();
  };
  auto fail = [this, ref, current, finish](const Error& error) {
    if (current()) {
      store_.setReopenError(ref.backend + ": " + error.message);
      store_.log("Réouverture du coffre échouée.", error);
      if (store_.transactions().empty()) store_.setBound(false);
    }
    finish();
  };
  auto succeed = [this, ref, current, finish] {
    if (current()) {
      setCacheKey(storeRefKey(ref));
      store_.setReopenError("");
    }
    finish();
  };

  Result<std::shared_ptr<StorageBackend>> backend = createBackend(ref, gate);
  if (!backend.ok()) return fail(backend.error());
  auto engine = std::make_shared<VaultSync>(*backend, store_.deviceId());

  const std::string key = storeRefKey(ref);
  auto proceed = [this, engine, gate, key, syncFirst, epoch, current, fail, succeed,
                  finish](std::optional<SyncedVault> synced) {
    if (!current()) return finish();  // the user left or chose another vault meanwhile
    if (syncFirst) {
      attach(engine, gate, key);
      if (synced && synced->vaultKey == key) lane_->synced = std::move(synced);
      *epoch = epoch_;
      store_.setBound(true);
      syncNow([fail, succeed](Status s) {
        if (s.ok()) {
          succeed();
        } else {
          fail(s.error());
        }
      });
      return;
    }
    work<Result<VaultSnapshot>>(
        [engine] { return engine->load(); },
        [this, engine, gate, key, epoch, current, fail, succeed, finish](Result<VaultSnapshot> loaded) {
          if (!current()) return finish();
          if (!loaded.ok()) return fail(loaded.error());
          attach(engine, gate, key);
          *epoch = epoch_;
          store_.setBound(true);
          applySnapshot(*loaded);
          store_.saveDeviceCache();
          succeed();
        });
  };

  if (ref.backend == "drive") return proceed(std::nullopt);
  std::shared_ptr<StorageBackend> files = *backend;
  DeviceCache* cache = syncFirst ? &cache_ : nullptr;
  using Found = std::pair<Result<bool>, std::optional<SyncedVault>>;
  work<Found>(
      [files, cache] {
        Result<bool> marker = files->exists(".orvane");
        std::optional<SyncedVault> synced;
        if (marker.ok() && *marker && cache != nullptr) synced = cache->loadSyncedBlocking();
        return Found(std::move(marker), std::move(synced));
      },
      [this, ref, current, proceed, fail, finish](Found found) {
        if (!current()) return finish();
        if (!found.first.ok()) return fail(found.first.error());
        if (!*found.first) {
          store_.setReopenError(ref.backend + ": marqueur .orvane introuvable");
          if (store_.transactions().empty()) store_.setBound(false);
          return finish();
        }
        proceed(std::move(found.second));
      });
}

// --- operations asked for by the user ---

void VaultBinding::bind(const StoreRef& ref, Done done) {
  // A person asked for this vault: its first load and sync may sign in through the browser.
  auto gate = std::make_shared<SignInGate>();
  gate->open = true;
  Result<std::shared_ptr<StorageBackend>> backend = createBackend(ref, gate);
  if (!backend.ok()) {
    if (done) done(backend.error());
    return;
  }
  // From here a reopen or an earlier bind still under way no longer acts.
  const std::uint64_t epoch = ++epoch_;
  auto engine = std::make_shared<VaultSync>(*backend, store_.deviceId());
  work<Result<VaultSnapshot>>(
      [engine] { return engine->load(); },
      [this, engine, gate, epoch, ref, done = std::move(done)](Result<VaultSnapshot> loaded) {
        if (epoch != epoch_) {
          // The user left, or asked for another vault, while this one loaded.
          if (done) done(Error(ErrorKind::Cancelled, "Ouverture du coffre annulée : un autre choix a été fait."));
          return;
        }
        if (!loaded.ok()) {
          if (done) done(loaded.error());
          return;
        }
        dropSyncing();  // a reopen or refresh of the vault left no longer runs for the store
        applySnapshot(*loaded);
        attach(engine, gate, storeRefKey(ref));
        store_.setCoffreName(storeDisplayName(ref));
        store_.setBound(true);
        store_.setReopenError("");
        setCacheKey(storeRefKey(ref));
        requestSync(done, true);
      });
}

void VaultBinding::openLocal(Done done) {
  pickStoreFolder(picker_,
                  [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](std::optional<std::string> path) {
                    if (alive.expired()) return;
                    if (!path) {
                      if (done) done(Status::success());
                      return;
                    }
                    const StoreRef ref = StoreRef::local(*path);
                    const std::string now = nowIso(store_.clock());
                    auto seed = std::make_shared<VaultSnapshot>(seedSnapshot(now));
                    auto local = std::make_shared<VaultSnapshot>(currentToStoreState(now));
                    std::shared_ptr<StorageBackend> backend = std::make_shared<LocalFolderBackend>(*path);
                    const std::string deviceId = store_.deviceId();
                    DeviceDatabase* database = &database_;
                    work<Status>(
                        [backend, seed, local, now, deviceId, database, ref]() -> Status {
                          if (Status s = prepareVault(backend, deviceId, *seed, *local, now); !s.ok()) return s;
                          return addRecentStore(*database, ref);
                        },
                        [this, ref, done](Status s) {
                          if (!s.ok()) {
                            if (done) done(s);
                            return;
                          }
                          bind(ref, done);
                        });
                  });
}

void VaultBinding::switchStore() {
  store_.cancelPendingChange();
  detach();
  dropSyncing();
  meta_.reset();
  store_.setCoffreName("");
  store_.setBound(false);
}

void VaultBinding::refresh(RefreshOptions options, std::function<void()> done) {
  if (!lane_ || store_.syncing()) {
    if (done) done();
    return;
  }
  const std::uint64_t hold = holdSyncing();
  const std::uint64_t epoch = epoch_;

  struct Race {
    bool settled = false;
    EventLoop::TimerId timer = 0;
  };
  auto race = std::make_shared<Race>();
  std::weak_ptr<bool> alive = alive_;
  auto settle = [this, race, alive, hold, epoch, done](Status status) {
    if (race->settled || alive.expired()) return;
    race->settled = true;
    if (race->timer != 0) store_.loop().cancelTimer(race->timer);
    if (epoch == epoch_) {
      if (status.ok()) {
        store_.setReopenError("");
      } else {
        store_.setReopenError(status.error().message);
        store_.log("Rafraîchissement échoué", status.error());
      }
    }
    releaseSyncing(hold);
    if (done) done();
  };
  race->timer = store_.loop().startTimer(kRefreshLimit, [race, settle] {
    race->timer = 0;
    settle(Error(ErrorKind::Timeout, "sync timeout"));
  });
  // The retry button and the refresh control are a person's action: they may sign in again.
  requestSync(settle, !options.silent);
}

// --- JSON export and import, closing ---

std::string VaultBinding::exportJSON() const { return ledgerJsonText(store_.toLedgerData()); }

Status VaultBinding::importJSON(const std::string& text) {
  Result<LedgerData> data = parseLedgerJson(text);
  if (!data.ok()) return data.error();
  const std::string now = nowIso(store_.clock());
  repairIncomingEntries(data->transactions, now);
  store_.setTransactions(std::move(data->transactions));
  store_.setConfig(data->config);
  store_.setImportedHashes(std::move(data->importedHashes));
  store_.setConfigUpdatedAt(now);
  store_.scheduleSync();
  return Status::success();
}

bool VaultBinding::saveBeforeExit() {
  if (settings_ != nullptr && cacheKeyWanted_ && cacheKeyWriting_ != cacheKeyWanted_) {
    (void)settings_->set(kCacheKeyKey, *cacheKeyWanted_);  // the last key asked for, at once
  }
  const bool pending = store_.cancelPendingChange();
  if (!pending && syncsRunning_ == 0) return false;
  (void)cache_.saveBlocking(store_.toLedgerData());
  return true;
}

}  // namespace orvane
