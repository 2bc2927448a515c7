/*
 * Exercises the reconciliation actions that work on a LedgerStore. startReconcile matches
 * statement lines against the stored entries and keeps the findings as reconcile items. Each
 * resolve action and linkPair then changes the entry concerned and stamps the item resolved with
 * the store clock's time. The fixture wires the store to a manual clock, a manual event loop and a
 * cache that records every save, so a test can move time forward itself and check that each change
 * schedules exactly one save 250 ms later. Item ids start with "m:", "s:" or "b:" for amount-diff,
 * missing-app and missing-bank findings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ledger/LedgerStore.h"
#include "ledger/Time.h"
#include "platform/Clock.h"
#include "platform/ManualEventLoop.h"
#include "statements/ReconcileOperations.h"
#include "statements/StatementCsv.h"

namespace orvane {
namespace {

using F = Transaction::Field;

// Keeps every ledger it is handed and reports success at once, so a save can be counted as soon as
// the event loop fires it.
class CountingCache final : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData data, std::function<void(Status)> done) override {
    saved.push_back(std::move(data));
    if (done) done(Status::success());
  }
  std::vector<LedgerData> saved;
};

// Builds the hash with statementHash, so item ids here come out the same as the ones the code
// under test produces.
StatementLine line(const std::string& date, double montant, const std::string& libelle) {
  return StatementLine{date, montant, libelle, statementHash(date, montant, libelle)};
}

// Every entry carries the extra member "note", so tests can check that a change keeps members the
// typed view does not know. updatedAt is set before the fixture clock's time, so a fresh stamp is
// easy to tell apart.
Transaction entry(const std::string& id, const std::string& date, double montant, const std::string& description,
                  const std::string& panier = "Besoin", const std::string& sous = "Courses") {
  Transaction t;
  t.setText(F::Id, id);
  t.setText(F::Date, date);
  t.setText(F::Description, description);
  t.setMontant(montant);
  t.setText(F::Panier, panier);
  t.setText(F::SousCategorie, sous);
  t.setText(F::UpdatedAt, "2025-01-01T00:00:00.000Z");
  t.setMember("note", "kept");
  return t;
}

class ReconcileOperationsTest : public ::testing::Test {
 protected:
  // 2025-02-01T10:00:00.000Z
  ManualClock clock{1738404000000};
  ManualEventLoop loop;
  CountingCache cache;
  LedgerStore store{loop, clock, cache, "device"};
  const DateRange range{"2025-01-01", "2025-01-31"};

  // Traced against the January range: "LOYER" pairs exactly with t-loyer (same amount, same day)
  // and gives no item. "CB Café" at -3.5 against t-cafe at -3 has a ratio of 0.5/3.5 ≈ 0.14 on the
  // same day, so it becomes an amount-diff. Garage and parking have no entry and become
  // missing-app. t-extra (-25 on the 20th) is 5 days from parking, too far for the near step, so
  // it becomes missing-bank. t-old lies outside the range.
  void SetUp() override {
    store.setTransactions({
        entry("t-loyer", "2025-01-05", -800, "Loyer", "Besoin", "Logement"),
        entry("t-cafe", "2025-01-10", -3, "Café"),
        entry("t-extra", "2025-01-20", -25, "Cinéma", "Envie", "Sorties"),
        entry("t-old", "2024-12-01", -9, "Avant"),
    });
    startReconcile(store,
                   {line("2025-01-05", -800, "LOYER"), line("2025-01-10", -3.5, "CB Café"),
                    line("2025-01-12", -60, "VIR LOYER GARAGE"), line("2025-01-25", -31, "Parking")},
                   range);
  }

  // Returns null when no item has that id.
  const ReconcileItem* item(const std::string& id) const {
    for (const auto& i : store.reconcileItems()) {
      if (i.id() == id) return &i;
    }
    return nullptr;
  }
  const Transaction* tx(const std::string& id) const {
    for (const auto& t : store.transactions()) {
      if (t.id() == id) return &t;
    }
    return nullptr;
  }
  // The change hook ran: one save 250 ms later, none before.
  void expectOneSaveAfterDelay() {
    const std::size_t before = cache.saved.size();
    loop.advance(249);
    EXPECT_EQ(cache.saved.size(), before);
    loop.advance(1);
    EXPECT_EQ(cache.saved.size(), before + 1);
  }
  // One second per tick, so stamps made after it read 10:00:01 instead of the fixture's start
  // time.
  void tick() { clock.advance(1000); }
};

// Each id holds the statement hash: the date, the amount with two decimals and the lowercased
// label, joined by "|". A "m:" id adds the entry id at the end.
const std::string kCafe = "m:2025-01-10|-3.50|cb café:t-cafe";
const std::string kGarage = "s:2025-01-12|-60.00|vir loyer garage";
const std::string kParking = "s:2025-01-25|-31.00|parking";
const std::string kExtra = "b:t-extra";

TEST_F(ReconcileOperationsTest, StartReconcileAddsTheFindingsAndRunsTheChangeHook) {
  std::vector<std::string> ids;
  for (const auto& i : store.pendingReconcile()) ids.push_back(i.id());
  // Pending items come in matchStatement's order: amount-diffs, then missing-app, then
  // missing-bank.
  EXPECT_EQ(ids, (std::vector<std::string>{kCafe, kGarage, kParking, kExtra}));
  EXPECT_EQ(store.reconcileItems()[0].updatedAt(), "2025-02-01T10:00:00.000Z");
  expectOneSaveAfterDelay();
}

TEST_F(ReconcileOperationsTest, ResolveCreatePutsACategorisedReconciledEntryFirst) {
  // Lets the save scheduled by startReconcile fire first, so the check below counts only the save
  // for this change.
  loop.advance(250);
  tick();
  resolveCreate(store, kGarage);
  const Transaction& created = store.transactions().front();
  EXPECT_EQ(store.transactions().size(), 5u);
  EXPECT_EQ(created.description(), "VIR LOYER GARAGE");
  EXPECT_EQ(created.montant(), -60);
  EXPECT_EQ(created.date(), "2025-01-12");
  EXPECT_EQ(created.cycle(), "2025 janvier");
  // "vir loyer garage" contains the index key "loyer", so the substring step takes
  // Besoin/Logement.
  EXPECT_EQ(created.panier(), "Besoin");  // learned from "Loyer"
  EXPECT_EQ(created.sousCategorie(), "Logement");
  EXPECT_TRUE(created.reconciled());
  EXPECT_EQ(created.updatedAt(), "2025-02-01T10:00:01.000Z");
  EXPECT_EQ(item(kGarage)->resolvedAt(), "2025-02-01T10:00:01.000Z");
  EXPECT_EQ(store.visibleTransactions().front().id(), created.id());
  expectOneSaveAfterDelay();

  // The created entry already teaches the next one.
  resolveCreate(store, kParking);
  // "parking" matches no key exactly or as a substring, so it falls back.
  EXPECT_EQ(store.transactions().front().panier(), "Non catégorisé");
}

TEST_F(ReconcileOperationsTest, ResolveCreateOnAFindingWithoutStatementDoesNothing) {
  loop.advance(250);
  const auto before = store.transactions();
  // Revision and changePending stay as they were: an action on an id that is not a missing-app, or
  // on an id that does not exist, neither edits nor schedules a save.
  const auto revision = store.revision();
  resolveCreate(store, kExtra);
  resolveCreate(store, "s:unknown");
  EXPECT_EQ(store.transactions(), before);
  EXPECT_TRUE(item(kExtra)->pending());
  EXPECT_EQ(store.revision(), revision);
  EXPECT_FALSE(store.changePending());
}

TEST_F(ReconcileOperationsTest, ResolveDeleteTxTombstonesTheEntry) {
  tick();
  resolveDeleteTx(store, kExtra);
  const Transaction* t = tx("t-extra");
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->isTombstone());
  EXPECT_EQ(t->deletedAt(), "2025-02-01T10:00:01.000Z");
  EXPECT_EQ(t->member("note"), "kept");
  // Three of the four entries stay visible: the tombstone is hidden but is still in transactions()
  // with its "note".
  EXPECT_EQ(store.visibleTransactions().size(), 3u);
  EXPECT_FALSE(item(kExtra)->pending());
  expectOneSaveAfterDelay();

  // On a finding without an entry it only marks it resolved.
  const auto before = store.transactions();
  resolveDeleteTx(store, kParking);
  EXPECT_EQ(store.transactions(), before);
  EXPECT_FALSE(item(kParking)->pending());
}

TEST_F(ReconcileOperationsTest, ResolveKeepTxMarksTheEntryReconciled) {
  tick();
  resolveKeepTx(store, kExtra);
  const Transaction* t = tx("t-extra");
  EXPECT_TRUE(t->reconciled());
  EXPECT_EQ(t->updatedAt(), "2025-02-01T10:00:01.000Z");
  EXPECT_EQ(t->montant(), -25);
  // The entry had no reconciled member, so setting it appends it at the end while the others keep
  // their place.
  EXPECT_EQ(t->memberNames().back(), "reconciled");
  EXPECT_FALSE(item(kExtra)->pending());
  EXPECT_FALSE(tx("t-cafe")->reconciled());
  expectOneSaveAfterDelay();
}

TEST_F(ReconcileOperationsTest, ResolveAmountFromBankTakesTheStatementAmount) {
  tick();
  resolveAmountFromBank(store, kCafe);
  const Transaction* t = tx("t-cafe");
  EXPECT_EQ(t->montant(), -3.5);
  EXPECT_TRUE(t->reconciled());
  EXPECT_EQ(t->updatedAt(), "2025-02-01T10:00:01.000Z");
  EXPECT_FALSE(item(kCafe)->pending());
  expectOneSaveAfterDelay();
}

TEST_F(ReconcileOperationsTest, IgnoreLeavesTheEntryAlone) {
  const auto before = store.transactions();
  // Ignoring resolves the item and still schedules a save, but the entry stays unreconciled.
  resolveIgnore(store, kCafe);  // "Garder le mien"
  EXPECT_EQ(store.transactions(), before);
  EXPECT_FALSE(item(kCafe)->pending());
  EXPECT_FALSE(tx("t-cafe")->reconciled());
  expectOneSaveAfterDelay();
}

TEST_F(ReconcileOperationsTest, LinkPairResolvesBothAndAppendsAnAmountDiffLast) {
  tick();
  // The link does not apply the day or ratio limits: parking (-31 on the 25th) and t-extra (-25 on
  // the 20th) are 5 days apart. Both items are resolved and a new amount-diff is added; kCafe and
  // kGarage stay pending, which gives three.
  linkPair(store, kParking, kExtra);
  const auto pending = store.pendingReconcile();
  ASSERT_EQ(pending.size(), 3u);  // two resolved, one added
  EXPECT_EQ(pending.back().id(), "m:2025-01-25|-31.00|parking:t-extra");
  EXPECT_EQ(pending.back().type(), "amount-diff");
  EXPECT_EQ(store.reconcileItems().back().id(), pending.back().id());
  EXPECT_FALSE(item(kParking)->pending());
  EXPECT_FALSE(item(kExtra)->pending());
  expectOneSaveAfterDelay();

  // The appended amount-diff works like a found one: taking the bank amount writes -31 into
  // t-extra.
  resolveAmountFromBank(store, pending.back().id());
  EXPECT_EQ(tx("t-extra")->montant(), -31);
}

TEST_F(ReconcileOperationsTest, CheckingTheSameStatementAgainAfterResolvingEverythingLeavesNothingPending) {
  const std::vector<StatementLine> lines = {line("2025-01-05", -800, "LOYER"), line("2025-01-10", -3.5, "CB Café"),
                                            line("2025-01-12", -60, "VIR LOYER GARAGE"),
                                            line("2025-01-25", -31, "Parking")};
  tick();
  resolveIgnore(store, kCafe);
  resolveIgnore(store, kGarage);
  resolveIgnore(store, kParking);
  resolveKeepTx(store, kExtra);
  // Everything is resolved before the same statement is run again.
  ASSERT_TRUE(store.pendingReconcile().empty());
  const auto resolvedOrder = store.reconcileItems();

  tick();
  // Run again a second later: every finding already stored keeps its place and its resolved state,
  // and only updatedAt takes the new time.
  startReconcile(store, lines, range);
  EXPECT_TRUE(store.pendingReconcile().empty());
  ASSERT_EQ(store.reconcileItems().size(), resolvedOrder.size());
  for (std::size_t i = 0; i < resolvedOrder.size(); ++i) {
    EXPECT_EQ(store.reconcileItems()[i].id(), resolvedOrder[i].id());
    EXPECT_EQ(store.reconcileItems()[i].updatedAt(), "2025-02-01T10:00:02.000Z");  // refreshed
  }

  // A new difference comes back alone, appended at the end.
  std::vector<StatementLine> more = lines;
  // A line on 28 January for -12 has no entry to pair with, so it is the only new pending item.
  more.push_back(line("2025-01-28", -12, "Nouveau"));
  startReconcile(store, more, range);
  const auto pending = store.pendingReconcile();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id(), "s:2025-01-28|-12.00|nouveau");
  EXPECT_EQ(store.reconcileItems().back().id(), pending[0].id());
}

}  // namespace
}  // namespace orvane
