// Merging the device's snapshot with the vault's, and deciding whether to write.
#include <gtest/gtest.h>

#include <algorithm>

#include "vault/Merge.h"

namespace orvane {
namespace {

// Three timestamps a day apart in one fixed format, so comparing them as text, as the reference
// rule below does through effectiveTime, orders them in time: T1 < T2 < T3.
constexpr const char* T1 = "2025-01-01T00:00:00.000Z";
constexpr const char* T2 = "2025-01-02T00:00:00.000Z";
constexpr const char* T3 = "2025-01-03T00:00:00.000Z";

// Builds an entry with only id, description and updatedAt set. A non-empty deletedAt is also set,
// which makes the entry a tombstone; an empty one leaves the field unset.
Transaction entry(const std::string& id, const std::string& updatedAt, const std::string& description = "x",
                  const std::string& deletedAt = "") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Description, description);
  t.setText(Transaction::Field::UpdatedAt, updatedAt);
  if (!deletedAt.empty()) t.setText(Transaction::Field::DeletedAt, deletedAt);
  return t;
}

// Builds a reconcile item with a fixed type and txId. resolvedAt and note are added only when
// non-empty, so an item built without resolvedAt stays pending and its JSON has no resolvedAt key.
ReconcileItem item(const std::string& id, const std::string& updatedAt, const std::string& resolvedAt = "",
                   const std::string& note = "") {
  Json r = {{"id", id}, {"type", "missing-bank"}, {"txId", "t"}, {"updatedAt", updatedAt}};
  if (!resolvedAt.empty()) r["resolvedAt"] = resolvedAt;
  if (!note.empty()) r["note"] = note;
  return ReconcileItem{r};
}

// Renders each entry as "id:description" in list order without sorting, so one comparison checks
// both which version won and where it sits.
std::vector<std::string> ids(const std::vector<Transaction>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(std::string(t.id()) + ":" + std::string(t.description()));
  return out;
}

// Wraps entries with the default config and leaves every other field at its default, so two
// snapshots built here differ only in their transactions.
VaultSnapshot snapshot(std::vector<Transaction> entries) {
  VaultSnapshot s;
  s.transactions = std::move(entries);
  s.config = defaultLedgerConfig();
  return s;
}

// effectiveTime takes deletedAt only when it is later than updatedAt. An entry edited at T1 and
// removed at T2 counts from T2, a deletedAt of T1 under an updatedAt of T2 keeps T2, and an entry
// with neither gives an empty string.
TEST(EffectiveTime, TombstoneCountsFromItsRemoval) {
  EXPECT_EQ(effectiveTime(entry("a", T1)), T1);
  EXPECT_EQ(effectiveTime(entry("a", T1, "x", T2)), T2);
  EXPECT_EQ(effectiveTime(entry("a", T2, "x", T1)), T2);  // deletedAt not later: updatedAt
  EXPECT_EQ(effectiveTime(Transaction()), "");
}

TEST(MergeTransactions, OrderWinnersAndTies) {
  // Traced: a is T2 locally against T1 in the vault, so local-a stays; b is T1 against T3, so
  // vault-b takes b's local place; c ties at T2 and keeps local-c; d exists only in the vault and
  // comes last.
  const auto merged = mergeTransactions(
      {entry("a", T2, "local-a"), entry("b", T1, "local-b"), entry("c", T2, "local-c")},
      {entry("d", T1, "vault-d"), entry("b", T3, "vault-b"), entry("c", T2, "vault-c"), entry("a", T1, "vault-a")});
  // Local ids in local order, vault-only ids after; later wins in place; a tie keeps local.
  EXPECT_EQ(ids(merged), (std::vector<std::string>{"a:local-a", "b:vault-b", "c:local-c", "d:vault-d"}));
}

TEST(MergeTransactions, DuplicatesWithinOneListCollapse) {
  // Within the vault list, "second" ties "first" at T1 and is dropped, then "third" at T2 replaces
  // it in a's first place; b follows.
  const auto merged = mergeTransactions(
      {}, {entry("a", T1, "first"), entry("a", T1, "second"), entry("a", T2, "third"), entry("b", T1)});
  EXPECT_EQ(ids(merged), (std::vector<std::string>{"a:third", "b:x"}));
  // A same-time duplicate within the local list keeps the first one seen.
  const auto tie = mergeTransactions({entry("a", T1, "one"), entry("a", T1, "two")}, {});
  EXPECT_EQ(ids(tie), std::vector<std::string>{"a:one"});
}

TEST(MergeTransactions, EmptyLocalTakesTheVaultInItsOrder) {
  std::vector<Transaction> vault;
  // Ids run v9 down to v0, so an equal result shows the merge keeps the vault's order and does not
  // sort by id.
  for (int i = 0; i < 10; ++i) vault.push_back(entry("v" + std::to_string(9 - i), T1));
  const auto merged = mergeTransactions({}, vault);
  ASSERT_EQ(merged.size(), 10u);
  for (size_t i = 0; i < vault.size(); ++i) EXPECT_EQ(merged[i], vault[i]);
}

// The same lists merged and compared as copies of one set of records and as separate records of
// equal value: shortcuts taken for shared records or entries at matching places change nothing.
TEST(MergeTransactions, SharedRecordsAndMatchingPlacesGiveWhatSeparateRecordsGive) {
  // Rebuilds each entry from its own JSON, giving records of equal value built separately from the
  // input lists.
  auto separate = [](const std::vector<Transaction>& list) {
    std::vector<Transaction> out;
    for (const Transaction& t : list) out.push_back(Transaction::fromJson(t.toJson()));
    return out;
  };
  // The rule itself, written plainly: first-seen order, a strictly later version replaces.
  auto reference = [](const std::vector<Transaction>& local, const std::vector<Transaction>& vault) {
    std::vector<Transaction> out;
    // Local first, then vault, so local ids take the first places. Only a strictly later effective
    // time replaces, so on a tie the first seen stays.
    for (const auto* list : {&local, &vault}) {
      for (const Transaction& t : *list) {
        auto it = std::find_if(out.begin(), out.end(), [&](const Transaction& o) { return o.id() == t.id(); });
        if (it == out.end()) {
          out.push_back(t);
        } else if (effectiveTime(t) > effectiveTime(*it)) {
          *it = t;
        }
      }
    }
    return out;
  };
  // d carries a deletedAt of T3, so its effective time is T3 although it was updated at T1.
  const std::vector<Transaction> base = {entry("a", T1, "a1"), entry("b", T2, "b1"), entry("c", T1, "c1"),
                                         entry("d", T1, "d1", T3)};
  std::vector<Transaction> newer = base;  // the same records but one newer in place
  newer[1] = entry("b", T3, "b2");
  std::vector<Transaction> duplicated = base;  // one id twice, the second later
  duplicated.push_back(entry("a", T2, "a2"));
  std::vector<Transaction> tieDuplicated = base;  // one id twice at one time
  // Replacing c with a second a at T1 removes c and gives a two same-time versions.
  tieDuplicated[2] = entry("a", T1, "a-tie");
  std::vector<Transaction> reordered = {base[3], base[1], base[0], base[2]};
  std::vector<Transaction> longer = base;
  longer.push_back(entry("e", T1, "e1"));
  std::vector<Transaction> undone = base;  // a tombstone revived later
  // Updated on the 4th with no deletedAt, d is later than the tombstone's T3, so it comes back.
  undone[3] = entry("d", "2025-01-04T00:00:00.000Z", "d2");

  struct Case {
    const char* what;
    const std::vector<Transaction>& local;
    const std::vector<Transaction>& vault;
    bool sameContent;  // whether writing the merge would change the vault
  };
  // Traced: "local newer in place" merges to newer, which differs from base, so false; "other
  // order" merges to base's set in local order and order is ignored, so true; "empty vault" merges
  // to base against nothing, so false; any duplicate collapses, leaving fewer entries than the
  // vault holds, so false.
  const Case cases[] = {
      {"same records", base, base, true},
      {"vault newer in place", base, newer, true},
      {"local newer in place", newer, base, false},
      {"duplicate in the vault", base, duplicated, false},
      {"duplicate locally", duplicated, base, false},
      {"same-time duplicate", tieDuplicated, tieDuplicated, false},
      {"duplicates on both sides", duplicated, tieDuplicated, false},
      {"other order", reordered, base, true},
      {"vault longer", base, longer, true},
      {"local longer", longer, base, false},
      {"revived in the vault", base, undone, true},
      {"empty vault", base, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Transaction> expected = reference(c.local, c.vault);
    EXPECT_EQ(mergeTransactions(c.local, c.vault), expected);
    // Separate records must merge to the same list as the shared ones.
    EXPECT_EQ(mergeTransactions(separate(c.local), separate(c.vault)), expected);
    const VaultSnapshot vault = snapshot(c.vault);
    const VaultSnapshot merged = mergeSnapshots(snapshot(c.local), vault);
    EXPECT_EQ(merged.transactions, expected);
    EXPECT_EQ(sameVaultContent(merged, vault), c.sameContent);
    EXPECT_EQ(sameVaultContent(snapshot(separate(merged.transactions)), snapshot(separate(c.vault))), c.sameContent);
    // mergeWithVault returns both the merged snapshot and the write decision; both are checked
    // over shared and separate records.
    for (const bool shared : {true, false}) {
      const MergedSnapshot both = shared ? mergeWithVault(snapshot(c.local), vault)
                                         : mergeWithVault(snapshot(separate(c.local)), snapshot(separate(c.vault)));
      EXPECT_EQ(both.snapshot.transactions, expected) << (shared ? "shared" : "separate");
      EXPECT_EQ(both.sameAsVault, c.sameContent) << (shared ? "shared" : "separate");
    }
  }
}

TEST(SameVaultContent, EntriesAtMatchingPlacesStillCompareTheirTimes) {
  const VaultSnapshot vault = snapshot({entry("a", T1), entry("b", T1)});
  // Only ids and effective times are compared: a different description at the same time still
  // counts as equal.
  EXPECT_TRUE(sameVaultContent(snapshot({entry("a", T1, "other text"), entry("b", T1)}), vault));
  // b at T2 against T1 differs.
  EXPECT_FALSE(sameVaultContent(snapshot({entry("a", T1), entry("b", T2)}), vault));
  EXPECT_FALSE(sameVaultContent(snapshot({entry("a", T1), entry("b", T1, "x", T2)}), vault));  // removed since
  // Entry order is ignored.
  EXPECT_TRUE(sameVaultContent(snapshot({entry("b", T1), entry("a", T1)}), vault));
  VaultSnapshot hashes = vault;
  hashes.importedHashes = {"h1", "h2"};
  VaultSnapshot swapped = vault;
  swapped.importedHashes = {"h2", "h1"};
  // Imported hashes are compared regardless of order, but a different member makes them differ.
  EXPECT_TRUE(sameVaultContent(swapped, hashes));
  swapped.importedHashes = {"h2", "h3"};
  EXPECT_FALSE(sameVaultContent(swapped, hashes));
}

// The vault's tombstone at T2 beats the local edit at T1, so the merge equals the vault and
// nothing needs writing.
TEST(MergeSnapshots, RemovalInTheVaultWinsAndNothingIsWritten) {
  const VaultSnapshot local = snapshot({entry("a", T1)});
  const VaultSnapshot vault = snapshot({entry("a", T2, "x", T2)});
  const VaultSnapshot merged = mergeSnapshots(local, vault);
  ASSERT_EQ(merged.transactions.size(), 1u);
  EXPECT_TRUE(merged.transactions[0].isTombstone());
  EXPECT_TRUE(sameVaultContent(merged, vault));
}

// The local edit at T2 beats the vault's T1, so the merge differs and must be written.
TEST(MergeSnapshots, LaterLocalEditIsWritten) {
  const VaultSnapshot vault = snapshot({entry("a", T1, "old")});
  const VaultSnapshot merged = mergeSnapshots(snapshot({entry("a", T2, "new")}), vault);
  EXPECT_EQ(ids(merged.transactions), std::vector<std::string>{"a:new"});
  EXPECT_FALSE(sameVaultContent(merged, vault));
}

// The tie keeps the local text, yet the times match, so nothing is written and each side keeps its
// own description.
TEST(MergeSnapshots, SameTimeDifferentContentKeepsEachSideAndWritesNothing) {
  const VaultSnapshot vault = snapshot({entry("a", T1, "vault")});
  const VaultSnapshot merged = mergeSnapshots(snapshot({entry("a", T1, "local")}), vault);
  EXPECT_EQ(ids(merged.transactions), std::vector<std::string>{"a:local"});
  EXPECT_TRUE(sameVaultContent(merged, vault));
}

// The vault's two same-time copies collapse to one, so the merge differs from the vault and it is
// rewritten.
TEST(MergeSnapshots, VaultDuplicateMakesARewrite) {
  const VaultSnapshot vault = snapshot({entry("a", T1), entry("a", T1)});
  const VaultSnapshot merged = mergeSnapshots(snapshot({entry("a", T1)}), vault);
  EXPECT_EQ(merged.transactions.size(), 1u);
  EXPECT_FALSE(sameVaultContent(merged, vault));
}

TEST(MergeSnapshots, ConfigMetaHashesAndVersion) {
  VaultSnapshot local = snapshot({});
  local.config.cibles = {{"Besoin", 50}};
  local.configUpdatedAt = kEarliestTimestamp;
  local.meta.storeId = "local-id";
  local.importedHashes = {"h1", "h2"};
  local.version = 1;
  VaultSnapshot vault = snapshot({});
  vault.configUpdatedAt = kEarliestTimestamp;
  vault.importedHashes = {"h2", "h3"};
  vault.version = 2;

  VaultSnapshot merged = mergeSnapshots(local, vault);
  EXPECT_EQ(merged.config.cibles, local.config.cibles);  // tie: local
  EXPECT_EQ(merged.meta.storeId, "local-id");            // vault without meta.json
  // Local hashes come first, then those only in the vault; h2 appears once.
  EXPECT_EQ(merged.importedHashes, (std::vector<std::string>{"h1", "h2", "h3"}));
  // Local version 1 and vault version 2 give 2.
  EXPECT_EQ(merged.version, 2);
  EXPECT_FALSE(sameVaultContent(merged, vault));  // h1 is new

  // T1 is later than kEarliestTimestamp, so the vault's default config and its time now win, and a
  // non-empty vault storeId replaces the local one.
  vault.configUpdatedAt = T1;
  vault.meta.storeId = "vault-id";
  merged = mergeSnapshots(local, vault);
  EXPECT_EQ(merged.config, defaultLedgerConfig());
  EXPECT_EQ(merged.configUpdatedAt, T1);
  EXPECT_EQ(merged.meta.storeId, "vault-id");

  // Called directly, the local config at T2 beats the vault's at T1 and keeps its time.
  const PickedConfig picked = pickConfig(local.config, T2, vault.config, T1);
  EXPECT_EQ(picked.config, local.config);
  EXPECT_EQ(picked.updatedAt, T2);
}

TEST(MergeSnapshots, SameContentIgnoresOrderMetaAndContents) {
  VaultSnapshot vault = snapshot({entry("a", T1, "va"), entry("b", T2, "vb")});
  vault.importedHashes = {"h1", "h2"};
  vault.reconcile = {item("r1", T1), item("r2", T1, T2)};
  VaultSnapshot merged = snapshot({entry("b", T2, "mb"), entry("a", T1, "ma")});
  merged.importedHashes = {"h2", "h1"};
  // Reconcile items are matched by id regardless of order, and a note alone does not count as a
  // difference.
  merged.reconcile = {item("r2", T1, T2, "note"), item("r1", T1)};
  merged.meta.storeId = "other";
  merged.version = 3;
  EXPECT_TRUE(sameVaultContent(merged, vault));

  VaultSnapshot changed = merged;
  // After the swap, index 1 is r1; resolving it at T3 is a real change.
  changed.reconcile[1] = item("r1", T1, T3);
  EXPECT_FALSE(sameVaultContent(changed, vault));
  changed = merged;
  changed.configUpdatedAt = T3;
  EXPECT_FALSE(sameVaultContent(changed, vault));
  changed = merged;
  changed.importedHashes = {"h2", "h3"};
  EXPECT_FALSE(sameVaultContent(changed, vault));
}

TEST(MergeReconcileItems, ResolutionSurvivesANewerDetection) {
  // Traced: the vault's r at T3 is newer, so its base and note are kept, but it has no resolvedAt,
  // so the local resolution at T2 carries over; s is appended.
  const auto merged = mergeReconcileItems({item("r", T1, T2, "local")}, {item("r", T3, "", "vault"), item("s", T1)});
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].toJson().value("note", ""), "vault");
  EXPECT_EQ(merged[0].updatedAt(), T3);
  EXPECT_EQ(merged[0].resolvedAt(), T2);
  EXPECT_EQ(merged[1].id(), "s");

  // The later seen item's resolution wins when it has one; an older base stays.
  const auto other = mergeReconcileItems({item("r", T3, "", "local")}, {item("r", T1, T2, "vault")});
  // Here the local r at T3 is newer and keeps its note, and the vault's resolution at T2 is
  // carried onto it.
  EXPECT_EQ(other[0].toJson().value("note", ""), "local");
  EXPECT_EQ(other[0].resolvedAt(), T2);

  // Neither side is resolved, so the result stays pending and writes no resolvedAt key.
  const auto pending = mergeReconcileItems({item("r", T1)}, {item("r", T1)});
  EXPECT_TRUE(pending[0].pending());
  EXPECT_FALSE(pending[0].toJson().contains("resolvedAt"));
}

}  // namespace
}  // namespace orvane
