#include "vault/VaultBinding.h"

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
  if (engine_) store_.detachSync();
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
  store_.setTransactions(snapshot.transactions);
  store_.setConfig(snapshot.config);
  store_.setImportedHashes(snapshot.importedHashes);
  store_.setReconcileItems(snapshot.reconcile);
}

VaultSnapshot VaultBinding::seedSnapshot(const std::string& now) const {
  return newVaultSnapshot(store_.toLedgerData(), store_.deviceId(), now);
}

Result<std::shared_ptr<StorageBackend>> VaultBinding::createBackend(const StoreRef& ref, bool interactiveAllowed) {
  if (ref.backend == "local") return std::shared_ptr<StorageBackend>(std::make_shared<LocalFolderBackend>(ref.path));
  if (!drive_.createBackend) return Error(ErrorKind::Failed, kDriveUnavailable);
  return drive_.createBackend(ref, interactiveAllowed);
}

void VaultBinding::setCacheKey(const std::string& key) {
  if (settings_ == nullptr) return;
  SettingsStore* settings = settings_;
  store_.loop().runOnWorker([settings, key] { (void)settings->set(kCacheKeyKey, key); });
}

// --- engine and syncs ---

void VaultBinding::attach(std::shared_ptr<VaultSync> engine) {
  engine_ = std::move(engine);
  ++generation_;
  std::weak_ptr<bool> alive = alive_;
  store_.attachSync([this, alive](std::function<void(Status)> done) {
    if (alive.expired()) return;
    syncNow([this, alive, done = std::move(done)](Status s) {
      // A failed change-hook sync keeps the edit on the device: it reaches the vault later.
      if (!s.ok() && !alive.expired()) store_.saveDeviceCache();
      done(std::move(s));
    });
  });
}

void VaultBinding::detach() {
  engine_.reset();
  ++generation_;
  store_.detachSync();
}

void VaultBinding::syncNow(Done done) {
  if (!engine_) {
    if (done) done(Status::success());
    return;
  }
  syncWaiters_.push_back(std::move(done));
  if (!syncRunning_) startSync();
}

void VaultBinding::startSync() {
  syncRunning_ = true;
  std::vector<Done> waiters = std::move(syncWaiters_);
  syncWaiters_.clear();
  const std::string now = nowIso(store_.clock());
  auto local = std::make_shared<VaultSnapshot>(currentToStoreState(now));
  std::shared_ptr<VaultSync> engine = engine_;
  const std::uint64_t generation = generation_;
  work<Result<VaultSnapshot>>([engine, local, now] { return syncStep(*engine, *local, now); },
                              [this, generation, waiters = std::move(waiters)](Result<VaultSnapshot> result) mutable {
                                finishSync(generation, std::move(result), std::move(waiters));
                              });
}

void VaultBinding::finishSync(std::uint64_t generation, Result<VaultSnapshot> result, std::vector<Done> waiters) {
  syncRunning_ = false;
  if (result.ok() && generation == generation_) {
    // Merge into the state as it is now: changes made while the sync ran stay.
    const VaultSnapshot current = currentToStoreState(nowIso(store_.clock()));
    applySnapshot(mergeSnapshots(current, *result));
    store_.saveDeviceCache();
  }
  const Status status = result.ok() ? Status::success() : Status(result.error());
  for (Done& done : waiters) {
    if (done) done(status);
  }
  if (!syncWaiters_.empty()) {
    if (engine_) {
      startSync();
    } else {
      std::vector<Done> rest = std::move(syncWaiters_);
      syncWaiters_.clear();
      for (Done& done : rest) {
        if (done) done(Status::success());
      }
    }
  }
}

// --- start-up ---

void VaultBinding::init(std::function<void()> done) {
  DeviceCache* cache = &cache_;
  work<Result<std::optional<LedgerData>>>([cache] { return cache->loadBlocking(); },
                                          [this, done = std::move(done)](Result<std::optional<LedgerData>> data) {
                                            fillFromCache(data.ok() ? std::move(*data) : std::nullopt);
                                            store_.setReady(true);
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

void VaultBinding::reopenPart(std::function<void()> done) {
  DeviceDatabase* database = &database_;
  work<Result<std::optional<StoreRef>>>(
      [database] { return mostRecentStore(*database); },
      [this, done = std::move(done)](Result<std::optional<StoreRef>> recent) {
        auto end = [&done] {
          if (done) done();
        };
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
          reopenStore(ref, true, {});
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
  store_.setSyncing(true);
  const bool driveRef = ref.backend == "drive";
  const bool gotClient = driveRef && static_cast<bool>(drive_.setInteractiveAllowed);
  if (gotClient) drive_.setInteractiveAllowed(false);

  auto finish = [this, gotClient, done] {
    if (gotClient && drive_.setInteractiveAllowed) drive_.setInteractiveAllowed(true);
    store_.setSyncing(false);
    if (done) done();
  };
  auto fail = [this, ref, finish](const Error& error) {
    store_.setReopenError(ref.backend + ": " + error.message);
    store_.log("Réouverture du coffre échouée.", error);
    if (store_.transactions().empty()) store_.setBound(false);
    finish();
  };
  auto succeed = [this, ref, finish] {
    setCacheKey(storeRefKey(ref));
    store_.setReopenError("");
    finish();
  };

  Result<std::shared_ptr<StorageBackend>> backend = createBackend(ref, false);
  if (!backend.ok()) return fail(backend.error());
  auto engine = std::make_shared<VaultSync>(*backend, store_.deviceId());
  const std::uint64_t generation = generation_;

  auto proceed = [this, engine, syncFirst, generation, fail, succeed, finish] {
    if (syncFirst) {
      attach(engine);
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
    work<Result<VaultSnapshot>>([engine] { return engine->load(); },
                                [this, engine, generation, fail, succeed, finish](Result<VaultSnapshot> loaded) {
                                  if (!loaded.ok()) return fail(loaded.error());
                                  if (generation != generation_) return finish();  // the user moved on
                                  attach(engine);
                                  store_.setBound(true);
                                  applySnapshot(*loaded);
                                  store_.saveDeviceCache();
                                  succeed();
                                });
  };

  if (driveRef) return proceed();
  std::shared_ptr<StorageBackend> files = *backend;
  work<Result<bool>>([files] { return files->exists(".orvane"); },
                     [this, ref, proceed, fail, finish](Result<bool> marker) {
                       if (!marker.ok()) return fail(marker.error());
                       if (!*marker) {
                         store_.setReopenError(ref.backend + ": marqueur .orvane introuvable");
                         if (store_.transactions().empty()) store_.setBound(false);
                         return finish();
                       }
                       proceed();
                     });
}

// --- operations asked for by the user ---

void VaultBinding::bind(const StoreRef& ref, Done done) {
  Result<std::shared_ptr<StorageBackend>> backend = createBackend(ref, true);
  if (!backend.ok()) {
    if (done) done(backend.error());
    return;
  }
  auto engine = std::make_shared<VaultSync>(*backend, store_.deviceId());
  work<Result<VaultSnapshot>>([engine] { return engine->load(); },
                              [this, engine, ref, done = std::move(done)](Result<VaultSnapshot> loaded) {
                                if (!loaded.ok()) {
                                  if (done) done(loaded.error());
                                  return;
                                }
                                applySnapshot(*loaded);
                                attach(engine);
                                store_.setCoffreName(storeDisplayName(ref));
                                store_.setBound(true);
                                setCacheKey(storeRefKey(ref));
                                syncNow(done);
                              });
}

void VaultBinding::openLocal(Done done) {
  pickStoreFolder(
      picker_, [this, alive = std::weak_ptr<bool>(alive_), done = std::move(done)](std::optional<std::string> path) {
        if (alive.expired()) return;
        if (!path) {
          if (done) done(Status::success());
          return;
        }
        const StoreRef ref = StoreRef::local(*path);
        const std::string now = nowIso(store_.clock());
        auto seed = std::make_shared<VaultSnapshot>(seedSnapshot(now));
        auto backend = std::make_shared<LocalFolderBackend>(*path);
        const std::string deviceId = store_.deviceId();
        DeviceDatabase* database = &database_;
        work<Status>(
            [backend, seed, now, deviceId, database, ref]() -> Status {
              Result<bool> marker = backend->exists(".orvane");
              if (!marker.ok()) return marker.error();
              if (!*marker) {
                Result<VaultSnapshot> created = VaultSync::create(backend, deviceId, VaultSeed::from(*seed), now);
                if (!created.ok()) return created.error();
              }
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
  meta_.reset();
  store_.setCoffreName("");
  store_.setBound(false);
}

void VaultBinding::refresh(RefreshOptions options, std::function<void()> done) {
  if (!engine_ || store_.syncing()) {
    if (done) done();
    return;
  }
  store_.setSyncing(true);
  if (options.silent && drive_.setInteractiveAllowed) drive_.setInteractiveAllowed(false);

  struct Race {
    bool settled = false;
    EventLoop::TimerId timer = 0;
  };
  auto race = std::make_shared<Race>();
  std::weak_ptr<bool> alive = alive_;
  auto settle = [this, race, alive, done](Status status) {
    if (race->settled || alive.expired()) return;
    race->settled = true;
    if (race->timer != 0) store_.loop().cancelTimer(race->timer);
    if (status.ok()) {
      store_.setReopenError("");
    } else {
      store_.setReopenError(status.error().message);
      store_.log("Rafraîchissement échoué", status.error());
    }
    if (drive_.setInteractiveAllowed) drive_.setInteractiveAllowed(true);
    store_.setSyncing(false);
    if (done) done();
  };
  race->timer = store_.loop().startTimer(kRefreshLimit, [race, settle] {
    race->timer = 0;
    settle(Error(ErrorKind::Timeout, "sync timeout"));
  });
  syncNow(settle);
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
  const bool pending = store_.cancelPendingChange();
  if (!pending && !syncRunning_) return false;
  (void)cache_.saveBlocking(store_.toLedgerData());
  return true;
}

}  // namespace orvane
