// The store's editing operations and its change hook, on a manual event loop with virtual time.
#include <gtest/gtest.h>

#include "ledger/LedgerStore.h"
#include "platform/ManualEventLoop.h"

namespace orvane {
namespace {

using F = Transaction::Field;

// Records every saved copy and reports at once, failing when fail is set.
class RecordingCache : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData data, std::function<void(Status)> done) override {
    saves.push_back(std::move(data));
    done(fail ? Status(Error("disque plein")) : Status());
  }
  std::vector<LedgerData> saves;
  bool fail = false;
};

class LedgerStoreTest : public ::testing::Test {
 protected:
  // The store is declared after loop, clock, cache and logs, so they are already built when its
  // constructor takes them.
  LedgerStoreTest() : store(loop, clock, cache, "device-1", [this](const std::string& l) { logs.push_back(l); }) {}

  Transaction fields(const std::string& description, double montant) {
    Transaction t;
    t.setText(F::Date, "2025-03-01");
    t.setText(F::Cycle, "2025 mars");
    t.setText(F::Description, description);
    t.setMontant(montant);
    t.setText(F::Panier, "Besoin");
    t.setText(F::SousCategorie, "Alimentation");
    return t;
  }

  ManualEventLoop loop;
  // This instant prints as 2025-03-01T09:06:40.000Z.
  ManualClock clock{1740820000000};
  RecordingCache cache;
  std::vector<std::string> logs;
  LedgerStore store;
};

// Adding takes a new 36-character id and the clock's time, replacing any given, and puts the
// record first.
TEST_F(LedgerStoreTest, AddPutsANewRecordFirstAndIgnoresGivenIdAndTime) {
  store.add(fields("Pain", -2));
  Transaction withId = fields("Lait", -1);
  withId.setText(F::Id, "forced");
  withId.setText(F::UpdatedAt, "1999-01-01T00:00:00.000Z");
  clock.advance(5);
  store.add(withId);
  ASSERT_EQ(store.transactions().size(), 2u);
  const Transaction& first = store.visibleTransactions().front();
  EXPECT_EQ(first.description(), "Lait");
  EXPECT_NE(first.id(), "forced");
  EXPECT_EQ(first.id().size(), 36u);
  // The 5 ms advance shows in the stamp.
  EXPECT_EQ(first.updatedAt(), "2025-03-01T09:06:40.005Z");
  EXPECT_NE(store.transactions()[1].id(), first.id());
}

// Run twice on the same store, setTransactions resetting the records, to check the visible list
// both when it is computed fresh and when it was already built.
TEST_F(LedgerStoreTest, TheVisibleListFollowsAddsWhetherItWasBuiltBeforeOrNot) {
  for (const bool builtBefore : {false, true}) {
    SCOPED_TRACE(builtBefore ? "visible list built before the adds" : "visible list built after");
    Transaction gone = fields("Ancien", -3);
    gone.setText(F::DeletedAt, "2025-02-01T00:00:00.000Z");
    store.setTransactions({gone, fields("Pain", -2)});
    if (builtBefore) {
      ASSERT_EQ(store.visibleTransactions().size(), 1u);
    }
    store.add(fields("Lait", -1));
    Transaction erased = fields("Effacé", -4);
    erased.setText(F::DeletedAt, "2025-02-02T00:00:00.000Z");
    store.add(erased);
    std::vector<std::string> shown;
    for (const Transaction& t : store.visibleTransactions()) shown.emplace_back(t.description());
    // Records with a deletion time stay hidden even when added, yet remain in transactions().
    EXPECT_EQ(shown, (std::vector<std::string>{"Lait", "Pain"}));
    EXPECT_EQ(store.transactions().size(), 4u);
  }
}

// Each change restarts a 250 ms window: add at 0, remove at 200, so the single save comes at 450.
TEST_F(LedgerStoreTest, ABurstOfChangesGivesOneSave250msAfterTheLast) {
  store.add(fields("Pain", -2));
  const std::string id(store.transactions().front().id());
  loop.advance(200);
  store.remove(id);
  loop.advance(249);
  EXPECT_TRUE(cache.saves.empty());
  loop.advance(1);
  ASSERT_EQ(cache.saves.size(), 1u);
  ASSERT_EQ(cache.saves[0].transactions.size(), 1u);
  // Removing keeps the record as a tombstone, which is what gets saved.
  EXPECT_TRUE(cache.saves[0].transactions[0].isTombstone());
  EXPECT_TRUE(store.visibleTransactions().empty());
  loop.advance(10000);
  EXPECT_EQ(cache.saves.size(), 1u);
}

TEST_F(LedgerStoreTest, RemoveStampsTombstonesAndStillRunsTheHook) {
  Transaction kept = Transaction::fromJson(
      Json::parse(R"({"id": "k", "custom": {"a": 1}, "updatedAt": "2025-01-01T00:00:00.000Z", "montant": -3})"));
  store.setTransactions({kept, Transaction::fromJson(Json::parse(R"({"id": "other"})"))});
  // An unknown id leaves the records unchanged, yet a save still follows 250 ms later.
  store.remove("nobody");
  EXPECT_EQ(store.transactions()[0], kept);
  loop.advance(250);
  EXPECT_EQ(cache.saves.size(), 1u);

  store.remove("k");
  const Transaction first = store.transactions()[0];
  // Removal stamps one time as both deletion and update, and keeps the record's other members.
  EXPECT_EQ(first.deletedAt(), first.updatedAt());
  EXPECT_EQ(first.member("custom"), Json::parse(R"({"a": 1})"));
  EXPECT_EQ(first.montant(), -3);
  clock.advance(1000);
  store.remove("k");  // removing a tombstone stamps it again
  EXPECT_EQ(store.transactions()[0].deletedAt(), "2025-03-01T09:06:41.000Z");
  EXPECT_EQ(store.transactions()[0].updatedAt(), "2025-03-01T09:06:41.000Z");
  EXPECT_EQ(store.transactions()[1].id(), "other");
  // Records other than the removed one are not stamped.
  EXPECT_FALSE(store.transactions()[1].has(F::UpdatedAt));
}

TEST_F(LedgerStoreTest, AttachedVaultSyncsInsteadOfSavingAndFailuresAreLogged) {
  int syncs = 0;
  Status outcome;
  // While attached, the sync callback replaces the cache save; a failed status is logged with its
  // message.
  store.attachSync([&](std::function<void(Status)> done) {
    ++syncs;
    done(outcome);
  });
  store.add(fields("Pain", -2));
  loop.advance(250);
  EXPECT_EQ(syncs, 1);
  EXPECT_TRUE(cache.saves.empty());
  outcome = Error("réseau coupé");
  store.add(fields("Lait", -1));
  loop.advance(250);
  EXPECT_EQ(syncs, 2);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0], "Synchronisation échouée : réseau coupé");

  store.detachSync();
  cache.fail = true;
  store.add(fields("Café", -1));
  loop.advance(250);
  // A failing save is still handed to the cache, then logged.
  EXPECT_EQ(cache.saves.size(), 1u);
  EXPECT_EQ(logs.back(), "Sauvegarde échouée : disque plein");
}

TEST_F(LedgerStoreTest, CancelAndFlushThePendingStep) {
  store.add(fields("Pain", -2));
  // Cancelling drops the pending step; flushing with none pending returns false.
  EXPECT_TRUE(store.cancelPendingChange());
  loop.advance(1000);
  EXPECT_TRUE(cache.saves.empty());
  EXPECT_FALSE(store.flushPendingChange());
  store.add(fields("Lait", -1));
  EXPECT_TRUE(store.flushPendingChange());  // the window closes: the step runs now
  EXPECT_EQ(cache.saves.size(), 1u);
  EXPECT_FALSE(store.changePending());
}

TEST_F(LedgerStoreTest, EveryAssignmentNotifiesObserversAndMovesTheRevision) {
  std::vector<StoreField> seen;
  const int token = store.observe([&](StoreField f) { seen.push_back(f); });
  const auto before = store.revision();
  store.setReady(true);
  store.setSyncing(true);
  store.setReopenError("x");
  store.add(fields("Pain", -2));
  EXPECT_EQ(seen, (std::vector<StoreField>{StoreField::Ready, StoreField::Syncing, StoreField::ReopenError,
                                           StoreField::Transactions}));
  // Each setter and each add notifies once and raises the revision by one.
  EXPECT_EQ(store.revision(), before + 4);
  store.unobserve(token);
  // After unobserve, the callback is no longer called.
  store.setBound(true);
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(LedgerStoreTest, LedgerDataAndPendingFindings) {
  store.setImportedHashes({"h1"});
  store.setReconcileItems(
      {ReconcileItem::fromJson(Json::parse(R"({"id": "s:1", "resolvedAt": "2025-01-01T00:00:00.000Z"})")),
       ReconcileItem::fromJson(Json::parse(R"({"id": "s:2"})"))});
  const LedgerData data = store.toLedgerData();
  EXPECT_EQ(data.version, 1);
  EXPECT_EQ(data.importedHashes, std::vector<std::string>{"h1"});
  EXPECT_EQ(data.config, defaultLedgerConfig());
  // Items with a resolution time are not pending, so only "s:2" is left.
  ASSERT_EQ(store.pendingReconcile().size(), 1u);
  EXPECT_EQ(store.pendingReconcileCount(), 1u);
  EXPECT_EQ(store.pendingReconcile()[0].id(), "s:2");
  // With no config update recorded, the time is the epoch.
  EXPECT_EQ(store.configUpdatedAt(), "1970-01-01T00:00:00.000Z");
}

}  // namespace
}  // namespace orvane
