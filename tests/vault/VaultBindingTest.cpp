// The store's binding to a vault, driven by a manual event loop with virtual time: start-up
// (fast path, slow path, lost marker, no recent vault, legacy data), bind/openLocal/switchStore,
// syncs that overlap with edits, refresh and its time limit, JSON import, and closing the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "common/JsonText.h"
#include "ledger/Cycle.h"
#include "platform/SqliteDeviceStore.h"
#include "tests/support/TempDir.h"
#include "tests/vault/BindingFakes.h"
#include "vault/DeviceSettings.h"
#include "vault/LedgerJson.h"
#include "vault/LocalFolderBackend.h"
#include "vault/PickStoreFolder.h"
#include "vault/RecentStores.h"
#include "vault/VaultBinding.h"
#include "vault/VaultFormat.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kJan2025 = 1736000000000;  // 2025-01-04T14:13:20Z

Transaction entry(const std::string& id, const std::string& updatedAt = "2025-01-01T00:00:00.000Z",
                  const std::string& date = "2025-01-05") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, cycleLabel(date));
  t.setText(Transaction::Field::Description, "Entrée " + id);
  t.setMontant(-10);
  t.setText(Transaction::Field::Panier, "Envie");
  t.setText(Transaction::Field::SousCategorie, "Sortie");
  t.setText(Transaction::Field::UpdatedAt, updatedAt);
  return t;
}

Transaction fields(const std::string& description) {
  Transaction t;
  t.setText(Transaction::Field::Date, "2025-01-10");
  t.setText(Transaction::Field::Cycle, "2025 janvier");
  t.setText(Transaction::Field::Description, description);
  t.setMontant(-3);
  t.setText(Transaction::Field::Panier, "Envie");
  t.setText(Transaction::Field::SousCategorie, "Sortie");
  return t;
}

std::vector<std::string> ids(const std::vector<Transaction>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.emplace_back(t.id());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> descriptions(const std::vector<Transaction>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.emplace_back(t.description());
  std::sort(out.begin(), out.end());
  return out;
}

// One device: its database, settings, cache, store and binding, over a manual loop and clock.
struct Device {
  explicit Device(const fs::path& dataDir)
      : database(openTarnixDatabase(dataDir.string())),
        cache(loop, *database),
        store(loop, clock, cache, deviceIdFrom(settings),
              [this](const std::string& line) { logLines.push_back(line); }),
        binding(store, cache, *database, &settings, picker) {}

  std::vector<Transaction> cached() {
    Result<std::optional<LedgerData>> data = cache.loadBlocking();
    return data.ok() && data->has_value() ? (*data)->transactions : std::vector<Transaction>{};
  }

  test::HoldingLoop loop;
  ManualClock clock{kJan2025};
  test::MemorySettingsStore settings;
  std::unique_ptr<DeviceDatabase> database;
  DeviceCache cache;
  test::FakeFolderPicker picker;
  std::vector<std::string> logLines;
  LedgerStore store;
  VaultBinding binding;
};

class Binding : public ::testing::Test {
 protected:
  test::TempDir data;
  test::TempDir vaultDir;
  std::string vaultPath = vaultDir.path().string();

  // A vault written by another device (in the test's vault folder unless told).
  void makeVault(std::vector<Transaction> entries, const std::string& path = {}) {
    const std::string where = path.empty() ? vaultPath : path;
    VaultSnapshot snap = newVaultSnapshot(LedgerData{1, std::move(entries), defaultLedgerConfig(), {}}, "other",
                                          "2025-01-01T00:00:00.000Z");
    ASSERT_TRUE(VaultSync::create(std::make_shared<LocalFolderBackend>(where), "other", VaultSeed::from(snap),
                                  "2025-01-01T00:00:00.000Z")
                    .ok());
  }
  std::vector<Transaction> vaultEntries(const std::string& path = {}) {
    VaultSync engine(std::make_shared<LocalFolderBackend>(path.empty() ? vaultPath : path), "reader");
    Result<VaultSnapshot> snap = engine.load();
    EXPECT_TRUE(snap.ok());
    return snap.ok() ? snap->transactions : std::vector<Transaction>{};
  }
  // Starts the device and binds it to the vault.
  void startBound(Device& d) {
    d.binding.init();
    d.loop.runUntilIdle();
    d.binding.bind(StoreRef::local(vaultPath), [](Status) {});
    d.loop.runUntilIdle();
  }
  // Another device writes an entry into the vault.
  void otherDeviceAdds(const Transaction& t) {
    VaultSync other(std::make_shared<LocalFolderBackend>(vaultPath), "other");
    VaultSnapshot snap = *other.load();
    snap.transactions.push_back(t);
    ASSERT_TRUE(other.write(snap, std::string(t.updatedAt())).ok());
  }
  // What a previous run left: the device cache, the recent list and (optionally) the cache key.
  void previousRun(Device& d, std::vector<Transaction> cached, bool cacheKeyMatches) {
    ASSERT_TRUE(d.cache.saveBlocking(LedgerData{1, std::move(cached), defaultLedgerConfig(), {}}).ok());
    ASSERT_TRUE(addRecentStore(*d.database, StoreRef::local(vaultPath)).ok());
    if (cacheKeyMatches) d.settings.values[kCacheKeyKey] = storeRefKey(StoreRef::local(vaultPath));
  }

  // Runs init on the fast path up to the reopen's first worker job after the recent list (the
  // marker check), which is held back when `holdMarkerCheck`; else up to its first sync, held.
  static void startUpToTheReopen(Device& d, bool holdMarkerCheck) {
    d.binding.init();
    d.loop.inner.runPosted();
    d.loop.inner.runWorkers();  // the cache
    d.loop.inner.runPosted();
    d.loop.inner.runWorkers();  // the recent list
    if (!holdMarkerCheck) {
      d.loop.inner.runPosted();
      d.loop.inner.runWorkers();  // the marker
    }
    d.loop.hold = true;
    d.loop.inner.runPosted();
    ASSERT_EQ(d.loop.held.size(), 1u);
    ASSERT_TRUE(d.store.bound());
  }
};

TEST_F(Binding, FirstStartWithoutAnythingShowsTheChooser) {
  Device d(data.path());
  bool ended = false;
  d.binding.init([&] { ended = true; });
  d.loop.runUntilIdle();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(d.store.ready());
  EXPECT_FALSE(d.store.bound());
  EXPECT_EQ(d.store.reopenError(), "aucun coffre récent enregistré");
  ASSERT_TRUE(d.cache.loadBlocking()->has_value());  // an empty ledger was saved
  EXPECT_EQ((*d.cache.loadBlocking())->config, defaultLedgerConfig());
}

TEST_F(Binding, FirstStartTakesTheLegacyData) {
  Device d(data.path());
  d.settings.values[kLegacyTransactionsKey] = R"([{"id": "old", "date": "2024-12-30", "montant": -5}])";
  d.binding.init();
  d.loop.runUntilIdle();
  ASSERT_EQ(d.store.transactions().size(), 1u);
  EXPECT_EQ(d.store.transactions()[0].updatedAt(), nowIso(d.clock));
  EXPECT_EQ(d.store.transactions()[0].cycle(), "2025 janvier");
  EXPECT_EQ(d.cached().size(), 1u);
  EXPECT_TRUE(d.settings.values.contains(kLegacyTransactionsKey));
}

TEST_F(Binding, FastPathShowsTheCacheAtOnceAndMergesItIntoTheVault) {
  makeVault({entry("v1")});
  Device d(data.path());
  previousRun(d, {entry("local-edit", "2025-01-03T00:00:00.000Z")}, true);
  std::vector<bool> reopening;
  d.store.observe([&](StoreField f) {
    if (f == StoreField::Reopening) reopening.push_back(d.store.reopening());
  });
  bool ended = false;
  d.binding.init([&] { ended = true; });
  d.loop.inner.runPosted();
  d.loop.inner.runWorkers();  // the cache
  d.loop.inner.runPosted();
  // The cache is in, but not yet which vault to reopen: not ready, so the chooser is not shown.
  EXPECT_EQ(d.store.transactions().size(), 1u);
  EXPECT_FALSE(d.store.ready());
  d.loop.inner.runWorkers();  // the recent list
  d.loop.inner.runPosted();
  EXPECT_TRUE(d.store.ready());
  EXPECT_TRUE(ended);  // init ends without waiting for the vault
  EXPECT_TRUE(d.store.bound());
  EXPECT_TRUE(d.store.syncing());
  EXPECT_EQ(d.store.coffreName(), vaultDir.path().filename().string());
  d.loop.runUntilIdle();
  EXPECT_TRUE(reopening.empty());
  EXPECT_FALSE(d.store.syncing());
  EXPECT_EQ(d.store.reopenError(), "");
  EXPECT_TRUE(d.binding.engineAttached());
  EXPECT_EQ(ids(d.store.transactions()), (std::vector<std::string>{"local-edit", "v1"}));
  EXPECT_EQ(ids(vaultEntries()), (std::vector<std::string>{"local-edit", "v1"}));
  EXPECT_EQ(ids(d.cached()), (std::vector<std::string>{"local-edit", "v1"}));
}

TEST_F(Binding, HeldStartupSyncWaitsForTheReleaseAndIsDroppedWhenTheVaultWasLeft) {
  for (const bool leaveFirst : {false, true}) {
    SCOPED_TRACE(leaveFirst ? "the vault left before the release" : "released on the vault");
    test::TempDir folder;
    vaultPath = folder.path().string();
    makeVault({entry("v1")});
    Device d(data.path() / (leaveFirst ? "left" : "kept"));
    previousRun(d, {entry("local-edit", "2025-01-03T00:00:00.000Z")}, true);
    d.binding.holdStartupSync();
    bool ended = false;
    d.binding.init([&] { ended = true; });
    d.loop.runUntilIdle();
    // The frame can show the cache: bound, ready, no sync started, nothing read or written.
    EXPECT_TRUE(ended);
    EXPECT_TRUE(d.store.bound());
    EXPECT_FALSE(d.store.syncing());
    EXPECT_FALSE(d.binding.engineAttached());
    EXPECT_EQ(ids(vaultEntries()), (std::vector<std::string>{"v1"}));
    if (leaveFirst) d.binding.switchStore();
    d.binding.releaseStartupSync();
    d.loop.runUntilIdle();
    if (leaveFirst) {
      EXPECT_FALSE(d.binding.engineAttached());
      EXPECT_EQ(ids(vaultEntries()), (std::vector<std::string>{"v1"}));
    } else {
      EXPECT_TRUE(d.binding.engineAttached());
      EXPECT_EQ(ids(vaultEntries()), (std::vector<std::string>{"local-edit", "v1"}));
      EXPECT_EQ(ids(d.store.transactions()), (std::vector<std::string>{"local-edit", "v1"}));
    }
    const std::vector<std::string> held = ids(d.store.transactions());
    d.binding.releaseStartupSync();  // a second release (the fallback timer) does nothing more
    d.loop.runUntilIdle();
    EXPECT_EQ(ids(d.store.transactions()), held);
    EXPECT_EQ(d.binding.engineAttached(), !leaveFirst);
  }
}

TEST_F(Binding, SlowPathReplacesTheDeviceDataByTheVault) {
  makeVault({entry("v1"), entry("v2")});
  Device d(data.path());
  previousRun(d, {entry("cached-only")}, false);
  std::vector<bool> reopening;
  d.store.observe([&](StoreField f) {
    if (f == StoreField::Reopening) reopening.push_back(d.store.reopening());
  });
  d.binding.init();
  d.loop.runUntilIdle();
  EXPECT_EQ(reopening, (std::vector<bool>{true, false}));
  EXPECT_TRUE(d.store.bound());
  EXPECT_EQ(ids(d.store.transactions()), (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(ids(vaultEntries()), (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(ids(d.cached()), (std::vector<std::string>{"v1", "v2"}));
  d.loop.runUntilIdle();
  EXPECT_EQ(d.settings.values[kCacheKeyKey], "local:" + vaultPath);
  EXPECT_FALSE(d.binding.vaultMeta()->storeId.empty());
}

TEST_F(Binding, SlowPathOnAnUnreadableVaultAttachesNothing) {
  makeVault({entry("v1")});
  std::ofstream(vaultDir.path() / "cycles/2025-01.json") << "[{";
  Device d(data.path());
  previousRun(d, {}, false);
  d.binding.init();
  d.loop.runUntilIdle();
  EXPECT_FALSE(d.store.bound());
  EXPECT_FALSE(d.binding.engineAttached());
  EXPECT_TRUE(d.store.reopenError().starts_with("local: ")) << d.store.reopenError();
  ASSERT_FALSE(d.logLines.empty());
  EXPECT_TRUE(d.logLines.back().starts_with("Réouverture du coffre échouée.")) << d.logLines.back();
}

TEST_F(Binding, FastPathWithALostMarkerKeepsTheCacheAndEditsGoToIt) {
  makeVault({entry("v1")});
  fs::remove(vaultDir.path() / ".orvane");
  Device d(data.path());
  previousRun(d, {entry("c1")}, true);
  d.binding.init();
  d.loop.runUntilIdle();
  EXPECT_EQ(d.store.reopenError(), "local: marqueur .orvane introuvable");
  EXPECT_TRUE(d.store.bound());
  EXPECT_FALSE(d.binding.engineAttached());
  EXPECT_FALSE(d.store.syncing());
  d.store.add(fields("nouvelle"));
  d.loop.advance(250);
  EXPECT_EQ(descriptions(d.cached()), (std::vector<std::string>{"Entrée c1", "nouvelle"}));
  const std::string before = d.store.reopenError();
  bool refreshed = false;
  d.binding.refresh({}, [&] { refreshed = true; });
  EXPECT_TRUE(refreshed);
  EXPECT_FALSE(d.store.syncing());
  EXPECT_EQ(d.store.reopenError(), before);
  EXPECT_FALSE(fs::exists(vaultDir.path() / ".orvane"));
}

TEST_F(Binding, OpenLocalCreatesAVaultFromTheDeviceData) {
  Device d(data.path());
  d.binding.init();
  d.loop.runUntilIdle();
  d.store.add(fields("avant le coffre"));
  d.loop.advance(250);
  d.picker.answer = vaultPath;
  Status result = Error("not called");
  d.binding.openLocal([&](Status s) { result = s; });
  d.loop.runUntilIdle();
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(d.picker.titles, std::vector<std::string>{"Choisir (ou créer) le dossier de ton plan"});
  EXPECT_TRUE(d.store.bound());
  EXPECT_EQ(LocalFolderBackend(vaultPath).read(".orvane")->value(), "1");
  const VaultMeta meta = VaultMeta::fromJson(*parseJson(LocalFolderBackend(vaultPath).read("meta.json")->value()));
  EXPECT_EQ(meta.lastDevice, d.store.deviceId());
  EXPECT_EQ(LocalFolderBackend(vaultPath).read("reconcile.json")->value(), "[]");
  EXPECT_EQ(descriptions(vaultEntries()), std::vector<std::string>{"avant le coffre"});
  EXPECT_EQ(listRecentStores(*d.database)->front(), StoreRef::local(vaultPath));
}

TEST_F(Binding, OpenLocalOnAVaultReplacesTheDeviceDataAndACancelChangesNothing) {
  makeVault({entry("v1")});
  Device d(data.path());
  d.binding.init();
  d.loop.runUntilIdle();
  d.store.add(fields("sur l’appareil"));
  d.loop.advance(250);
  const auto revision = d.store.revision();
  Status result = Error("not called");
  d.binding.openLocal([&](Status s) { result = s; });  // cancelled: no answer
  d.loop.runUntilIdle();
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(d.store.revision(), revision);

  d.picker.answer = vaultPath;
  d.binding.openLocal([&](Status s) { result = s; });
  d.loop.runUntilIdle();
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(ids(d.store.transactions()), std::vector<std::string>{"v1"});
  EXPECT_EQ(ids(vaultEntries()), std::vector<std::string>{"v1"});
}

TEST_F(Binding, BindFailureChangesNothing) {
  Device d(data.path());
  d.binding.init();
  d.loop.runUntilIdle();
  makeVault({entry("v1")});
  std::ofstream(vaultDir.path() / "meta.json") << "{";
  Status result;
  d.binding.bind(StoreRef::local(vaultPath), [&](Status s) { result = s; });
  d.loop.runUntilIdle();
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(d.store.bound());
  EXPECT_FALSE(d.binding.engineAttached());
  EXPECT_FALSE(d.settings.values.contains(kCacheKeyKey));

  d.binding.bind(StoreRef::drive("folder", "Plan"), [&](Status s) { result = s; });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, kDriveUnavailable);
}

TEST_F(Binding, SwitchStoreCancelsAPendingChange) {
  makeVault({entry("v1")});
  Device d(data.path());
  startBound(d);
  const std::vector<Transaction> cachedBefore = d.cached();
  d.store.add(fields("un"));
  d.loop.advance(100);
  d.store.add(fields("deux"));
  d.loop.advance(100);
  d.binding.switchStore();
  d.loop.advance(1000);
  EXPECT_FALSE(d.store.bound());
  EXPECT_EQ(d.store.coffreName(), "");
  EXPECT_FALSE(d.binding.vaultMeta().has_value());
  EXPECT_EQ(d.store.transactions().size(), 3u);  // kept in memory
  EXPECT_EQ(ids(vaultEntries()), std::vector<std::string>{"v1"});
  EXPECT_EQ(d.cached(), cachedBefore);
}

TEST_F(Binding, ChangeMadeDuringASyncIsKeptAndSyncedAfter) {
  makeVault({entry("v1")});
  Device d(data.path());
  startBound(d);

  // Another device adds an entry; this one starts a sync, and the user edits while it runs.
  otherDeviceAdds(entry("from-other", "2025-01-02T00:00:00.000Z"));
  d.loop.hold = true;
  Status synced = Error("not called");
  d.binding.syncNow([&](Status s) { synced = s; });
  d.store.add(fields("pendant la synchro"));
  d.store.remove("v1");
  d.loop.release();
  d.loop.runUntilIdle();
  ASSERT_TRUE(synced.ok());
  EXPECT_EQ(descriptions(d.store.visibleTransactions()),
            (std::vector<std::string>{"Entrée from-other", "pendant la synchro"}));
  d.loop.advance(250);  // the change hook of the edits
  std::vector<std::string> inVault;
  for (const auto& t : vaultEntries())
    inVault.push_back(std::string(t.description()) + (t.isTombstone() ? " (supprimée)" : ""));
  std::sort(inVault.begin(), inVault.end());
  EXPECT_EQ(inVault, (std::vector<std::string>{"Entrée from-other", "Entrée v1 (supprimée)", "pendant la synchro"}));
}

TEST_F(Binding, SyncsRunOneAtATime) {
  makeVault({entry("v1")});
  Device d(data.path());
  startBound(d);
  d.loop.hold = true;
  int done = 0;
  for (int i = 0; i < 3; ++i) d.binding.syncNow([&](Status s) { done += s.ok(); });
  EXPECT_EQ(d.loop.held.size(), 1u);  // one sync at a time; the two others wait for it
  d.loop.release();
  d.loop.runUntilIdle();
  EXPECT_EQ(done, 3);
  EXPECT_FALSE(d.binding.syncRunning());
}

TEST_F(Binding, RefreshGivesUpAfterTwentySecondsAndTakesTheLateResultOver) {
  makeVault({entry("v1")});
  Device d(data.path());
  startBound(d);
  otherDeviceAdds(entry("late", "2025-01-02T00:00:00.000Z"));
  d.loop.hold = true;  // the disk is slow: the sync needs 25 s
  bool ended = false;
  d.binding.refresh({}, [&] { ended = true; });
  EXPECT_TRUE(d.store.syncing());
  d.binding.refresh({}, [] {});  // a second refresh while one runs does nothing
  d.loop.advance(19999);
  EXPECT_FALSE(ended);
  d.loop.advance(1);
  EXPECT_TRUE(ended);
  EXPECT_EQ(d.store.reopenError(), "sync timeout");
  EXPECT_FALSE(d.store.syncing());
  EXPECT_TRUE(d.logLines.back().starts_with("Rafraîchissement échoué")) << d.logLines.back();
  d.loop.advance(5000);
  EXPECT_EQ(ids(d.store.transactions()), std::vector<std::string>{"v1"});
  d.loop.release();
  d.loop.runUntilIdle();
  EXPECT_EQ(ids(d.store.transactions()), (std::vector<std::string>{"late", "v1"}));

  bool again = false;
  d.binding.refresh({}, [&] { again = true; });
  d.loop.runUntilIdle();
  EXPECT_TRUE(again);
  EXPECT_EQ(d.store.reopenError(), "");
}

TEST_F(Binding, ImportedEntriesWithoutIdOrCycleDoNotStopTheSyncs) {
  makeVault({entry("v1")});
  Device d(data.path());
  startBound(d);
  ASSERT_FALSE(d.binding.importJSON("{").ok());
  EXPECT_EQ(ids(d.store.transactions()), std::vector<std::string>{"v1"});
  ASSERT_TRUE(d.binding
                  .importJSON(R"({"transactions": [{"date": "2025-01-28", "description": "sans id", "montant": -1},
                                                    {"date": "2025-01-29", "description": "sans id non plus"}],
                                  "config": {"cibles": {"Besoin": 60}}})")
                  .ok());
  d.loop.advance(250);
  EXPECT_TRUE(d.logLines.empty()) << d.logLines.front();
  const std::vector<Transaction> inVault = vaultEntries();
  EXPECT_EQ(inVault.size(), 3u);  // v1 comes back from the vault
  EXPECT_TRUE(fs::exists(vaultDir.path() / "cycles/2025-02.json"));
  EXPECT_EQ(d.store.config().cible("Besoin"), 60);  // the import's targets win
  d.store.add(fields("ensuite"));
  d.loop.advance(250);
  EXPECT_EQ(vaultEntries().size(), 4u);
  EXPECT_TRUE(d.logLines.empty());
}

TEST_F(Binding, ExportThenImportKeepsEntriesAndMovesOnlyTheConfigTime) {
  Device d(data.path());
  d.binding.init();
  d.loop.runUntilIdle();
  d.store.add(fields("a"));
  d.store.remove(std::string(d.store.transactions()[0].id()));
  const std::vector<Transaction> before = d.store.transactions();
  const std::string text = d.binding.exportJSON();
  d.clock.advance(60000);
  ASSERT_TRUE(d.binding.importJSON(text).ok());
  EXPECT_EQ(d.store.transactions(), before);
  EXPECT_EQ(d.store.configUpdatedAt(), nowIso(d.clock));
}

TEST_F(Binding, AFailedChangeHookSyncKeepsTheEditInTheCacheForTheNextStart) {
  makeVault({entry("v1")});
  {
    Device d(data.path());
    startBound(d);
    std::ofstream(vaultDir.path() / "cycles/2025-01.json") << "[{";  // the vault breaks
    d.store.add(fields("malgré la panne"));
    d.loop.advance(250);
    ASSERT_FALSE(d.logLines.empty());
    EXPECT_TRUE(d.logLines.back().starts_with("Synchronisation échouée")) << d.logLines.back();
    EXPECT_EQ(descriptions(d.cached()), (std::vector<std::string>{"Entrée v1", "malgré la panne"}));
  }
  makeVault({entry("v1")});  // repaired
  Device next(data.path());
  next.settings.values[kCacheKeyKey] = "local:" + vaultPath;
  ASSERT_TRUE(addRecentStore(*next.database, StoreRef::local(vaultPath)).ok());
  next.binding.init();
  next.loop.runUntilIdle();
  EXPECT_EQ(descriptions(vaultEntries()), (std::vector<std::string>{"Entrée v1", "malgré la panne"}));
}

TEST_F(Binding, ClosingTheWindowWithAPendingChangeKeepsTheEdit) {
  makeVault({entry("v1")});
  std::string key;
  {
    Device d(data.path());
    startBound(d);
    key = d.settings.values[kCacheKeyKey];
    d.store.add(fields("juste avant de fermer"));
    d.loop.advance(100);
    EXPECT_TRUE(d.binding.saveBeforeExit());
    EXPECT_FALSE(d.store.changePending());
  }
  EXPECT_EQ(ids(vaultEntries()), std::vector<std::string>{"v1"});
  Device next(data.path());
  next.settings.values[kCacheKeyKey] = key;
  ASSERT_TRUE(addRecentStore(*next.database, StoreRef::local(vaultPath)).ok());
  next.binding.init();
  next.loop.runUntilIdle();
  EXPECT_EQ(descriptions(vaultEntries()), (std::vector<std::string>{"Entrée v1", "juste avant de fermer"}));
}

// A sync leaves what it knows of the vault for the next start. A start whose cache and vault are
// as that sync left them changes nothing; a change that another device made in between is merged,
// and so is an edit that this device kept in its cache only.
TEST_F(Binding, TheNextStartMergesWhatChangedSinceTheLastSyncAndRewritesNothingElse) {
  makeVault({entry("v1"), entry("v2", "2025-01-01T00:00:00.000Z", "2025-03-05")});
  std::string key;
  {
    Device d(data.path());
    startBound(d);
    key = d.settings.values[kCacheKeyKey];
    std::optional<SyncedVault> synced = d.cache.loadSyncedBlocking();
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(synced->vaultKey, key);
    EXPECT_EQ(synced->cycles.size(), 2u);
    EXPECT_EQ(d.cache.fingerprintOf(d.store.toLedgerData()), synced->cache);
  }
  const auto start = [&](const std::function<void(Device&)>& before = {}) {
    auto next = std::make_unique<Device>(data.path());
    next->settings.values[kCacheKeyKey] = key;
    EXPECT_TRUE(addRecentStore(*next->database, StoreRef::local(vaultPath)).ok());
    if (before) before(*next);
    next->binding.init();
    next->loop.runUntilIdle();
    EXPECT_TRUE(next->store.bound());
    EXPECT_EQ(next->store.reopenError(), "");
    return next;
  };
  const auto modified = [&] {
    std::map<std::string, fs::file_time_type> times;
    for (const auto& file : fs::recursive_directory_iterator(vaultDir.path()))
      times[file.path().string()] = fs::last_write_time(file.path());
    return times;
  };

  // Nothing changed: nothing is written, to the vault or to the cache.
  const auto before = modified();
  {
    int revisions = 0;
    auto next =
        start([&](Device& d) { d.store.observe([&](StoreField f) { revisions += f == StoreField::Transactions; }); });
    EXPECT_EQ(modified(), before);
    EXPECT_EQ(revisions, 1);  // the cache's entries, once
    EXPECT_EQ(ids(next->store.transactions()), (std::vector<std::string>{"v1", "v2"}));
  }

  // Another device adds an entry between two starts.
  otherDeviceAdds(entry("o1", "2025-02-01T00:00:00.000Z", "2025-03-06"));
  {
    auto next = start();
    EXPECT_EQ(ids(next->store.transactions()), (std::vector<std::string>{"o1", "v1", "v2"}));
    EXPECT_EQ(ids(next->cached()), (std::vector<std::string>{"o1", "v1", "v2"}));
  }

  // This device's edit reached its cache but not the vault (the sync failed, or the window
  // closed first): the next start writes it.
  {
    auto next = start();
    next->store.add(fields("hors ligne"));
    ASSERT_TRUE(next->binding.saveBeforeExit());
  }
  {
    auto next = start();
    EXPECT_EQ(descriptions(vaultEntries()),
              (std::vector<std::string>{"Entrée o1", "Entrée v1", "Entrée v2", "hors ligne"}));
  }
}

// A start-up reopen of vault A whose first sync is slow; the user leaves A and binds vault B from
// the recent list before that sync ends. A's late success must not write A's cache key: at the
// next start the cache (B's entries) would be taken for A's and merged into vault A.
TEST_F(Binding, ReopenEndingAfterTheUserLeftWritesNoCacheKeyAndMixesNoVaults) {
  test::TempDir dirB;
  const std::string pathB = dirB.path().string();
  makeVault({entry("a1")});
  makeVault({entry("b1")}, pathB);
  std::map<std::string, std::string> settingsLeft;
  {
    Device d(data.path());
    ASSERT_TRUE(addRecentStore(*d.database, StoreRef::local(pathB)).ok());
    previousRun(d, {entry("a1")}, true);  // A heads the recent list and the cache mirrors it
    startUpToTheReopen(d, false);
    d.binding.switchStore();
    d.loop.hold = false;
    Status bound = Error("not called");
    d.binding.bind(StoreRef::local(pathB), [&](Status s) { bound = s; });
    d.loop.runUntilIdle();
    d.loop.release();  // A's sync ends now
    d.loop.runUntilIdle();
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    EXPECT_EQ(d.settings.values[kCacheKeyKey], storeRefKey(StoreRef::local(pathB)));
    EXPECT_EQ(ids(d.store.transactions()), std::vector<std::string>{"b1"});
    EXPECT_FALSE(d.store.syncing());
    settingsLeft = d.settings.values;
  }
  Device next(data.path());  // the next start, on the same device stores
  next.settings.values = settingsLeft;
  next.binding.init();
  next.loop.runUntilIdle();
  EXPECT_EQ(ids(next.store.transactions()), std::vector<std::string>{"a1"});
  EXPECT_EQ(ids(vaultEntries()), std::vector<std::string>{"a1"});
  EXPECT_EQ(ids(vaultEntries(pathB)), std::vector<std::string>{"b1"});
}

// Leaving while the fast path checks the local vault's marker: the check's late answer must not
// attach A's engine, so later edits stay on the device instead of going to the vault left.
TEST_F(Binding, LeavingWhileTheMarkerIsCheckedAttachesNothing) {
  makeVault({entry("a1")});
  Device d(data.path());
  previousRun(d, {entry("a1")}, true);
  startUpToTheReopen(d, true);
  d.binding.switchStore();
  d.loop.release();
  d.loop.runUntilIdle();
  EXPECT_FALSE(d.store.bound());
  EXPECT_FALSE(d.binding.engineAttached());
  EXPECT_FALSE(d.store.syncing());
  d.store.add(fields("après le départ"));
  d.loop.advance(250);
  EXPECT_EQ(ids(vaultEntries()), std::vector<std::string>{"a1"});
  EXPECT_EQ(descriptions(d.cached()), (std::vector<std::string>{"Entrée a1", "après le départ"}));
}

// Late failures of the vault left (the start-up reopen's, then a refresh's) must not reach the
// vault bound since: no banner, and `bound` stays although the new vault is empty.
TEST_F(Binding, LateFailuresOfAVaultLeftDoNotTouchTheNewVault) {
  test::TempDir dirB;
  const std::string pathB = dirB.path().string();
  makeVault({entry("a1")});
  makeVault({}, pathB);
  Device d(data.path());
  previousRun(d, {entry("a1")}, true);
  startUpToTheReopen(d, false);
  std::ofstream(vaultDir.path() / "cycles/2025-01.json") << "[{";  // A's slow sync will fail
  d.binding.switchStore();
  d.loop.hold = false;
  d.binding.bind(StoreRef::local(pathB), [](Status) {});
  d.loop.runUntilIdle();
  ASSERT_TRUE(d.store.transactions().empty());
  d.loop.release();
  d.loop.runUntilIdle();
  EXPECT_EQ(d.store.reopenError(), "");
  EXPECT_TRUE(d.store.bound());
  EXPECT_TRUE(d.binding.engineAttached());

  // A refresh of B fails late, after the user went on to vault A (repaired meanwhile).
  d.loop.hold = true;
  d.binding.refresh({}, [] {});
  std::ofstream(dirB.path() / "meta.json") << "{";
  d.binding.switchStore();
  makeVault({entry("a1")});
  d.loop.hold = false;
  Status bound = Error("not called");
  d.binding.bind(StoreRef::local(vaultPath), [&](Status s) { bound = s; });
  d.loop.runUntilIdle();
  ASSERT_TRUE(bound.ok()) << bound.error().message;
  d.loop.release();
  d.loop.runUntilIdle();
  EXPECT_EQ(d.store.reopenError(), "");
  EXPECT_FALSE(d.store.syncing());
  EXPECT_EQ(d.settings.values[kCacheKeyKey], storeRefKey(StoreRef::local(vaultPath)));
}

// An edit made during a slow sync queues a sync behind it; the user leaves the vault (and binds
// another) before the slow sync ends. The queued sync belongs to the vault the edit was made in.
TEST_F(Binding, QueuedSyncOfAVaultLeftMidSyncStillReachesThatVault) {
  test::TempDir dirB;
  const std::string pathB = dirB.path().string();
  makeVault({entry("a1")});
  makeVault({entry("b1")}, pathB);
  Device d(data.path());
  startBound(d);
  d.loop.hold = true;
  d.binding.syncNow([](Status) {});  // slow
  d.store.add(fields("pendant la synchro lente"));
  d.loop.advance(250);  // the change hook queues its sync behind the slow one
  d.binding.switchStore();
  d.loop.hold = false;
  d.binding.bind(StoreRef::local(pathB), [](Status) {});
  d.loop.runUntilIdle();
  d.loop.release();
  d.loop.runUntilIdle();
  EXPECT_EQ(descriptions(vaultEntries()), (std::vector<std::string>{"Entrée a1", "pendant la synchro lente"}));
  EXPECT_EQ(ids(vaultEntries(pathB)), std::vector<std::string>{"b1"});
  EXPECT_EQ(ids(d.store.transactions()), std::vector<std::string>{"b1"});
  EXPECT_TRUE(d.logLines.empty()) << d.logLines.front();
}

// The same queued sync when the vault left cannot be written: it fails (logged) and the edit is
// kept in the device cache, never answered "success" with nothing synced.
TEST_F(Binding, QueuedSyncThatCannotReachTheVaultLeftKeepsTheEditOnTheDevice) {
  makeVault({entry("a1")});
  Device d(data.path());
  startBound(d);
  d.loop.hold = true;
  d.binding.syncNow([](Status) {});
  d.store.add(fields("pendant la synchro lente"));
  d.loop.advance(250);
  d.binding.switchStore();
  std::ofstream(vaultDir.path() / "cycles/2025-01.json") << "[{";
  d.loop.release();
  d.loop.runUntilIdle();
  ASSERT_FALSE(d.logLines.empty());
  EXPECT_TRUE(d.logLines.back().starts_with("Synchronisation échouée")) << d.logLines.back();
  EXPECT_EQ(descriptions(d.cached()), (std::vector<std::string>{"Entrée a1", "pendant la synchro lente"}));
}

// A failed change-hook sync shows like a failed refresh (the banner's reopenError) and the next
// successful one clears it; a successful openLocal clears the first start's message.
TEST_F(Binding, FailedBackgroundSyncReachesThePageUntilTheNextSuccess) {
  Device d(data.path());
  d.binding.init();
  d.loop.runUntilIdle();
  ASSERT_EQ(d.store.reopenError(), "aucun coffre récent enregistré");
  d.picker.answer = vaultPath;
  d.binding.openLocal([](Status) {});
  d.loop.runUntilIdle();
  ASSERT_TRUE(d.store.bound());
  EXPECT_EQ(d.store.reopenError(), "");

  d.store.add(fields("un"));
  d.loop.advance(250);
  std::ofstream(vaultDir.path() / "cycles/2025-01.json") << "[{";
  d.store.add(fields("deux"));
  d.loop.advance(250);
  EXPECT_NE(d.store.reopenError(), "");
  fs::remove(vaultDir.path() / "cycles/2025-01.json");
  d.store.add(fields("trois"));
  d.loop.advance(250);
  EXPECT_EQ(d.store.reopenError(), "");
  EXPECT_EQ(descriptions(vaultEntries()), (std::vector<std::string>{"deux", "trois", "un"}));
}

// A folder whose marker was lost but that still holds a vault written by two devices: choosing
// it reads that vault and merges this device's data in; nothing of the other devices is removed.
TEST_F(Binding, ChoosingAVaultFolderThatLostItsMarkerMergesInsteadOfWiping) {
  makeVault({entry("device-1", "2025-01-01T00:00:00.000Z"), entry("device-2", "2025-01-02T00:00:00.000Z")});
  const VaultMeta before = VaultMeta::fromJson(*parseJson(LocalFolderBackend(vaultPath).read("meta.json")->value()));
  fs::remove(vaultDir.path() / ".orvane");
  Device d(data.path());
  d.binding.init();
  d.loop.runUntilIdle();
  d.store.add(fields("sur cet appareil"));
  d.loop.advance(250);
  d.picker.answer = vaultPath;
  Status opened = Error("not called");
  d.binding.openLocal([&](Status s) { opened = s; });
  d.loop.runUntilIdle();
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  const std::vector<std::string> all{"Entrée device-1", "Entrée device-2", "sur cet appareil"};
  EXPECT_EQ(descriptions(vaultEntries()), all);
  EXPECT_EQ(descriptions(d.store.transactions()), all);
  EXPECT_EQ(LocalFolderBackend(vaultPath).read(".orvane")->value(), "1");
  const VaultMeta after = VaultMeta::fromJson(*parseJson(LocalFolderBackend(vaultPath).read("meta.json")->value()));
  EXPECT_EQ(after.storeId, before.storeId);
}

}  // namespace
}  // namespace orvane
