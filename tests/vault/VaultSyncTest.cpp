// The sync engine over one contract suite run against the local folder backend (in a temporary
// folder) and the in-memory backend.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "common/JsonText.h"
#include "ledger/Time.h"
#include "tests/support/TempDir.h"
#include "tests/vault/MemoryBackend.h"
#include "vault/LocalFolderBackend.h"
#include "vault/Merge.h"
#include "vault/ReadThreads.h"
#include "vault/VaultFormat.h"
#include "vault/VaultSync.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Checks the vault sync engine by seeding a vault with VaultSync::create, then editing a device's
// snapshot or the stored files, then running syncStep or load. Most tests compare the engine's
// changed-only writes with a reference built from mergeSnapshots and a whole write. They compare
// byte for byte through the memory backend's files(), or by counting the paths and reads the
// backend saw. Later suites cover stamped backends that skip unchanged files, starts from saved
// marks, reads spread over threads, and the local folder backend's own path, listing, stamp and
// error rules. NOW and LATER are the two sync times most cases use, LATER one day after NOW.
constexpr const char* NOW = "2025-03-01T10:00:00.000Z";
constexpr const char* LATER = "2025-03-02T10:00:00.000Z";

// Builds a fixed transaction in which only id, date, cycle and stamp vary. Tests later search
// stored texts for its constants: the amount -42.1 (replaced by -42.9 or -42.7, the same five
// characters), the description "Courses" and the default updatedAt. Changing these values breaks
// those searches. An empty updatedAt is allowed; VaultSync::create then fills it, as
// CreateThenLoadGivesTheSnapshotBack expects.
Transaction entry(const std::string& id, const std::string& date, const std::string& cycle,
                  const std::string& updatedAt = "2025-02-01T00:00:00.000Z") {
  Transaction t;
  t.setText(Transaction::Field::Id, id);
  t.setText(Transaction::Field::Date, date);
  t.setText(Transaction::Field::Cycle, cycle);
  t.setText(Transaction::Field::Description, "Courses");
  t.setMontant(-42.1);
  t.setText(Transaction::Field::Panier, "Besoin");
  t.setText(Transaction::Field::SousCategorie, "Alimentation");
  t.setText(Transaction::Field::UpdatedAt, updatedAt);
  return t;
}

// Gives a test its backend. The fixture object must outlive the backend it hands out, since
// LocalFixture's temporary folder holds the files.
struct Fixture {
  virtual ~Fixture() = default;
  virtual std::shared_ptr<StorageBackend> backend() = 0;
};

// Each call builds a new LocalFolderBackend over the same temporary folder, so two backends from
// one fixture see the same files; SetUp calls it once.
struct LocalFixture : Fixture {
  test::TempDir dir;
  std::shared_ptr<StorageBackend> backend() override {
    return std::make_shared<LocalFolderBackend>(dir.path().string());
  }
};

// Hands out the same MemoryBackend on every call, so every user shares one in-memory vault.
struct MemoryFixture : Fixture {
  std::shared_ptr<test::MemoryBackend> memory = std::make_shared<test::MemoryBackend>();
  std::shared_ptr<StorageBackend> backend() override { return memory; }
};

using FixtureFactory = std::function<std::unique_ptr<Fixture>()>;

// Runs each TEST_P once for each fixture factory given to INSTANTIATE_TEST_SUITE_P below.
class BackendContract : public ::testing::TestWithParam<FixtureFactory> {
 protected:
  void SetUp() override {
    fixture_ = GetParam()();
    backend_ = fixture_->backend();
  }
  // Declared before backend_, so it is destroyed after it: the temporary folder goes only once the
  // backend over it is gone.
  std::unique_ptr<Fixture> fixture_;
  std::shared_ptr<StorageBackend> backend_;
};

// Takes the vector by value and returns it sorted, so listings compare without relying on a
// backend's listing order. Called as sorted({...}), a braced list deduces nothing, so the default
// std::string applies.
template <typename T = std::string>
std::vector<T> sorted(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Absence is a value, not an error: exists gives false, read gives an empty optional, a missing
// folder lists no names, and removing a missing file succeeds.
TEST_P(BackendContract, MissingThingsAreNoFailure) {
  EXPECT_FALSE(*backend_->exists(".orvane"));
  EXPECT_FALSE(backend_->read("meta.json")->has_value());
  EXPECT_TRUE(backend_->list("cycles")->empty());
  EXPECT_TRUE(backend_->remove("cycles/2025-01.json").ok());
}

TEST_P(BackendContract, WriteReadListRemove) {
  ASSERT_TRUE(backend_->write("cycles/2025-01.json", "[]").ok());  // creates the folder
  ASSERT_TRUE(backend_->write("cycles/2025-02.json", "[1]").ok());
  ASSERT_TRUE(backend_->write("cycles/2025-02.json", "[2]").ok());  // replaces whole
  ASSERT_TRUE(backend_->write(".orvane", "1").ok());
  // An empty text is stored as a present file. It is distinct from the empty optional that read
  // gives for an absent file.
  ASSERT_TRUE(backend_->write("empty.json", "").ok());
  EXPECT_TRUE(*backend_->exists("cycles/2025-01.json"));
  EXPECT_EQ(**backend_->read("cycles/2025-02.json"), "[2]");
  EXPECT_EQ(**backend_->read("empty.json"), "");
  EXPECT_EQ(**backend_->read(".orvane"), "1");
  // list gives bare names within the folder, not paths with the folder in front.
  EXPECT_EQ(sorted(*backend_->list("cycles")), (std::vector<std::string>{"2025-01.json", "2025-02.json"}));
  ASSERT_TRUE(backend_->remove("cycles/2025-01.json").ok());
  EXPECT_EQ(*backend_->list("cycles"), std::vector<std::string>{"2025-02.json"});
  EXPECT_FALSE(*backend_->exists("cycles/2025-01.json"));
}

TEST_P(BackendContract, CreateThenLoadGivesTheSnapshotBack) {
  // Entry b has an empty updatedAt, which create fills with the time it is given.
  VaultSnapshot seed = newVaultSnapshot(
      LedgerData{1,
                 {entry("a", "2025-01-05", "2025 janvier"), entry("b", "2025-01-28", "2025 février", "")},
                 defaultLedgerConfig(),
                 {"h"}},
      "dev-1", NOW);
  Result<VaultSnapshot> created = VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW);
  ASSERT_TRUE(created.ok()) << created.error().message;
  EXPECT_EQ(created->transactions[1].updatedAt(), NOW);  // given the seed's time
  EXPECT_EQ(**backend_->read(".orvane"), "1");
  EXPECT_EQ(**backend_->read("reconcile.json"), "[]");

  // A second device loads. Its ids come back in an order the test does not rely on, hence the
  // sorted comparison. The meta still names dev-1 because a load does not stamp it.
  VaultSync engine(backend_, "dev-2");
  Result<VaultSnapshot> loaded = engine.load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(sorted({std::string(loaded->transactions[0].id()), std::string(loaded->transactions[1].id())}),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(loaded->config, defaultLedgerConfig());
  EXPECT_EQ(loaded->configUpdatedAt, NOW);
  EXPECT_EQ(loaded->importedHashes, std::vector<std::string>{"h"});
  EXPECT_EQ(loaded->meta.storeId, seed.meta.storeId);
  EXPECT_EQ(loaded->meta.lastDevice, "dev-1");
}

TEST_P(BackendContract, SyncWritesOnlyWhenSomethingChanged) {
  VaultSnapshot seed = newVaultSnapshot(
      LedgerData{1, {entry("a", "2025-01-05", "2025 janvier")}, defaultLedgerConfig(), {}}, "dev-1", NOW);
  ASSERT_TRUE(VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW).ok());
  VaultSync engine(backend_, "dev-2");

  // Starts true so the check proves syncStep really set it to false.
  bool wrote = true;
  // Syncing the very seed that was stored finds nothing to merge, so no file is written and
  // meta.json keeps dev-1.
  Result<VaultSnapshot> same = syncStep(engine, seed, LATER, &wrote);
  ASSERT_TRUE(same.ok());
  EXPECT_FALSE(wrote);
  EXPECT_EQ(VaultMeta::fromJson(*parseJson(**backend_->read("meta.json"))).lastDevice, "dev-1");

  VaultSnapshot local = *same;
  // Inserted first, as the ledger places new entries. The write that follows creates February's
  // file and stamps meta.json with this engine's device and time.
  local.transactions.insert(local.transactions.begin(), entry("n", "2025-02-10", "2025 février", LATER));
  Result<VaultSnapshot> merged = syncStep(engine, local, LATER, &wrote);
  ASSERT_TRUE(merged.ok());
  EXPECT_TRUE(wrote);
  EXPECT_EQ(merged->meta.lastDevice, "dev-1");  // the returned snapshot is not stamped
  const VaultMeta written = VaultMeta::fromJson(*parseJson(**backend_->read("meta.json")));
  EXPECT_EQ(written.lastDevice, "dev-2");
  EXPECT_EQ(written.lastWriteAt, LATER);
  EXPECT_TRUE(backend_->read("cycles/2025-02.json")->has_value());
}

TEST_P(BackendContract, EachSyncSeesWhatAnotherDeviceWroteSinceEvenAtTheSameLength) {
  VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1,
                                  {entry("a", "2025-01-05", "2025 janvier"), entry("b", "2025-02-05", "2025 février")},
                                  defaultLedgerConfig(),
                                  {}},
                       "dev-1", NOW);
  ASSERT_TRUE(VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW).ok());
  VaultSync engine(backend_, "dev-2");
  ASSERT_TRUE(engine.load().ok());

  // Another device: one digit of an amount (same length), then a cycle file gone.
  std::string jan = **backend_->read("cycles/2025-01.json");
  // Changes one digit of the amount so the file keeps its length. A change check based on length
  // alone would miss it, yet the next load must show -42.9.
  jan.replace(jan.find("-42.1"), 5, "-42.9");
  ASSERT_TRUE(backend_->write("cycles/2025-01.json", jan).ok());
  Result<VaultSnapshot> changed = engine.load();
  ASSERT_TRUE(changed.ok());
  ASSERT_EQ(changed->transactions.size(), 2u);
  EXPECT_EQ(changed->transactions[0].montant(), -42.9);

  // February's file is removed behind the engine. The device's snapshot still holds b, so the
  // merge keeps b.
  ASSERT_TRUE(backend_->remove("cycles/2025-02.json").ok());
  bool wrote = false;
  Result<VaultSnapshot> merged = syncStep(engine, *changed, LATER, &wrote);
  ASSERT_TRUE(merged.ok());
  EXPECT_TRUE(wrote);  // the entry the vault lost is written back from this device
  // A fresh engine on a third device and the old engine must agree, so nothing the old engine kept
  // from earlier loads hides these changes.
  const Result<VaultSnapshot> fresh = VaultSync(backend_, "dev-3").load();
  const Result<VaultSnapshot> again = engine.load();
  ASSERT_TRUE(fresh.ok() && again.ok());
  EXPECT_EQ(*again, *fresh);
}

TEST_P(BackendContract, StaleAndForeignCycleFilesGoAtTheNextWriteAndAreNeverRead) {
  VaultSnapshot seed = newVaultSnapshot(
      LedgerData{1, {entry("a", "2025-01-05", "2025 janvier")}, defaultLedgerConfig(), {}}, "dev-1", NOW);
  ASSERT_TRUE(VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW).ok());
  // A file in the cycles folder that is no cycle file. It must never be read as entries and is
  // removed only by a sync that writes.
  ASSERT_TRUE(backend_->write("cycles/notes.txt", "hello").ok());
  VaultSync engine(backend_, "dev-1");
  bool wrote = true;
  // Syncing the unchanged seed writes nothing, so the foreign file stays in place.
  ASSERT_TRUE(syncStep(engine, seed, NOW, &wrote).ok());
  EXPECT_FALSE(wrote);
  EXPECT_TRUE(*backend_->exists("cycles/notes.txt"));  // kept until the next write

  // The entry moves to another cycle: its old file goes, the foreign file too.
  VaultSnapshot moved = seed;
  // Same id a with a new date, a new cycle and a later stamp. January's file is left without
  // entries and is removed, along with the foreign file, leaving only February's.
  Transaction a = entry("a", "2025-01-28", "2025 février", LATER);
  moved.transactions = {a};
  ASSERT_TRUE(syncStep(engine, moved, LATER, &wrote).ok());
  EXPECT_TRUE(wrote);
  EXPECT_EQ(*backend_->list("cycles"), std::vector<std::string>{"2025-02.json"});
  Result<VaultSnapshot> loaded = engine.load();
  ASSERT_EQ(loaded->transactions.size(), 1u);
  EXPECT_EQ(loaded->transactions[0], a);
}

TEST_P(BackendContract, MigrationWritesTheFilesBackBeforeReading) {
  // A lone cycle file with no .orvane marker and no other vault file; its text is a one-entry
  // array holding just an id.
  ASSERT_TRUE(backend_->write("cycles/2025-01.json", "[\n  {\n    \"id\": \"a\"\n  }\n]").ok());
  VaultSync engine(backend_, "dev-1");
  // The load first migrates the files it read: the marker appears even though only a load was
  // asked for.
  Result<VaultSnapshot> loaded = engine.load();
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->transactions.size(), 1u);
  EXPECT_EQ(**backend_->read(".orvane"), "1");
  EXPECT_FALSE(backend_->read("meta.json")->has_value());  // only what the map held
}

TEST_P(BackendContract, ReadAllTakesFindingsSoResolvedOnesSurvive) {
  VaultSnapshot seed = newVaultSnapshot(LedgerData{}, "dev-1", NOW);
  // A finding already resolved (resolvedAt set). readAll must return reconcile.json so the loaded
  // item keeps its resolution instead of coming back pending.
  seed.reconcile = {
      ReconcileItem{{{"id", "b:x"}, {"type", "missing-bank"}, {"txId", "x"}, {"updatedAt", NOW}, {"resolvedAt", NOW}}}};
  ASSERT_TRUE(VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW).ok());
  VaultSync engine(backend_, "dev-1");
  Result<VaultFiles> files = engine.readAll();
  ASSERT_TRUE(files.ok());
  EXPECT_TRUE(files->contains("reconcile.json"));
  Result<VaultSnapshot> loaded = engine.load();
  ASSERT_EQ(loaded->reconcile.size(), 1u);
  EXPECT_FALSE(loaded->reconcile[0].pending());
}

TEST_P(BackendContract, InvalidFileFailsTheSyncAndNothingIsWritten) {
  VaultSnapshot seed = newVaultSnapshot(
      LedgerData{1, {entry("a", "2025-01-05", "2025 janvier")}, defaultLedgerConfig(), {}}, "dev-1", NOW);
  ASSERT_TRUE(VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW).ok());
  // Truncated JSON in January's file.
  ASSERT_TRUE(backend_->write("cycles/2025-01.json", "[{\"id\": ").ok());
  VaultSync engine(backend_, "dev-1");
  VaultSnapshot local = seed;
  local.transactions.push_back(entry("b", "2025-02-05", "2025 février", LATER));
  // The local side adds b in February, which would need a write. January's file cannot be parsed,
  // so the sync fails before any write: February's file is not created and January's bad text
  // stays as it was.
  Result<VaultSnapshot> result = syncStep(engine, local, LATER);
  EXPECT_FALSE(result.ok());
  EXPECT_FALSE(*backend_->exists("cycles/2025-02.json"));
  EXPECT_EQ(**backend_->read("cycles/2025-01.json"), "[{\"id\": ");
}

TEST_P(BackendContract, AWriteThatFailsPartWayLoadsAndTheNextSyncRepairsIt) {
  VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1,
                                  {entry("a", "2025-01-05", "2025 janvier"), entry("b", "2025-02-05", "2025 février")},
                                  defaultLedgerConfig(),
                                  {}},
                       "dev-1", NOW);
  ASSERT_TRUE(VaultSync::create(backend_, "dev-1", VaultSeed::from(seed), NOW).ok());
  VaultSnapshot local = seed;
  local.transactions.push_back(entry("c", "2025-03-05", "2025 mars", LATER));
  // Each pass makes the faulty wrapper fail at a later call, 1 through 19, so a failure lands at
  // each step of the write. The passes share backend_, so each starts from what earlier partial
  // writes left. After each pass a normal engine must still load the vault.
  for (int failAt = 1; failAt < 20; ++failAt) {
    test::FaultyBackend faulty(*backend_);
    faulty.failAt = failAt;
    // faulty lives on the stack, so the shared_ptr gets a deleter that does nothing; otherwise it
    // would delete an object it does not own.
    VaultSync broken(std::shared_ptr<StorageBackend>(&faulty, [](StorageBackend*) {}), "dev-1");
    (void)syncStep(broken, local, LATER);
    VaultSync engine(backend_, "dev-1");
    ASSERT_TRUE(engine.load().ok()) << failAt;
  }
  VaultSync engine(backend_, "dev-1");
  // A sync on the real backend then completes the interrupted work, giving all three entries.
  ASSERT_TRUE(syncStep(engine, local, LATER).ok());
  EXPECT_EQ(engine.load()->transactions.size(), 3u);
}

// Passes every call to `inner` and records the paths written, in order.
class RecordingBackend : public StorageBackend {
 public:
  // Wraps another backend. Only write and remove are recorded; exists, read and list pass straight
  // through.
  explicit RecordingBackend(std::shared_ptr<StorageBackend> inner) : inner_(std::move(inner)) {}
  // Paths given to write, in call order. A path is recorded before the inner call, so a write the
  // inner backend fails is listed too.
  std::vector<std::string> written;
  std::vector<std::string> removed;

  Result<bool> exists(const std::string& path) override { return inner_->exists(path); }
  Result<std::optional<std::string>> read(const std::string& path) override { return inner_->read(path); }
  Status write(const std::string& path, const std::string& text) override {
    written.push_back(path);
    return inner_->write(path, text);
  }
  Result<std::vector<std::string>> list(const std::string& folder) override { return inner_->list(folder); }
  Status remove(const std::string& path) override {
    removed.push_back(path);
    return inner_->remove(path);
  }

 private:
  std::shared_ptr<StorageBackend> inner_;
};

TEST_P(BackendContract, ASyncWritesOnlyTheFilesThatDifferAndTheMetaLast) {
  VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1,
                                  {entry("a", "2025-01-05", "2025 janvier"), entry("b", "2025-02-05", "2025 février")},
                                  defaultLedgerConfig(),
                                  {"h"}},
                       "dev-1", NOW);
  // The recorder wraps backend_, so whatever create and the syncs write lands in the fixture's
  // backend, and the final fresh load on backend_ sees it.
  auto recording = std::make_shared<RecordingBackend>(backend_);
  ASSERT_TRUE(VaultSync::create(recording, "dev-1", VaultSeed::from(seed), NOW).ok());
  // A new vault is written whole.
  EXPECT_EQ(recording->written,
            (std::vector<std::string>{".orvane", "meta.json", "config.json", "imported-hashes.json", "reconcile.json",
                                      "cycles/2025-01.json", "cycles/2025-02.json"}));

  VaultSync engine(recording, "dev-2");
  // local starts from what this engine loaded, so each case's edit is the only difference from the
  // vault.
  VaultSnapshot local = *engine.load();
  // Cases run in order on the same local snapshot, each building on the merged result of the one
  // before.
  struct Case {
    const char* what;
    std::function<void(VaultSnapshot&)> edit;
    std::vector<std::string> written;
    std::vector<std::string> removed;
  };
  // Later than every stamp already in the vault, so each edit stamped with it wins the merge.
  const std::string t1 = "2025-03-05T00:00:00.000Z";
  // In the third case b, February's only entry, moves to March. March's file, which holds c since
  // the second case, is rewritten, and February's file is removed rather than written empty.
  const std::vector<Case> cases = {
      {"one entry changed",
       [&](VaultSnapshot& s) {
         s.transactions[0].setMontant(-7.5);
         s.transactions[0].setText(Transaction::Field::UpdatedAt, t1);
       },
       {"cycles/2025-01.json", "meta.json"},
       {}},
      {"an entry in a new cycle",
       [&](VaultSnapshot& s) { s.transactions.push_back(entry("c", "2025-03-05", "2025 mars", t1)); },
       {"cycles/2025-03.json", "meta.json"},
       {}},
      {"an entry moved to another cycle, its old file emptied",
       [&](VaultSnapshot& s) { s.transactions[1] = entry("b", "2025-03-06", "2025 mars", "2025-03-06T00:00:00.000Z"); },
       {"cycles/2025-03.json", "meta.json"},
       {"cycles/2025-02.json"}},
      {"the targets",
       [&](VaultSnapshot& s) {
         // configUpdatedAt is raised with the target so the vault's older config loses the merge;
         // no cycle file is touched.
         s.config.cibles["Envie"] = 15;
         s.configUpdatedAt = "2025-03-07T00:00:00.000Z";
       },
       {"config.json", "meta.json"},
       {}},
  };
  // Gives the sync times 10 to 13 March, one for each case.
  int day = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.edit(local);
    recording->written.clear();
    recording->removed.clear();
    bool wrote = false;
    const std::string now = "2025-03-" + std::to_string(day++) + "T10:00:00.000Z";  // a new stamp each time
    Result<VaultSnapshot> merged = syncStep(engine, local, now, &wrote);
    ASSERT_TRUE(merged.ok()) << merged.error().message;
    EXPECT_TRUE(wrote);
    // In every expected list meta.json comes after the data files it describes.
    EXPECT_EQ(recording->written, c.written);
    EXPECT_EQ(recording->removed, c.removed);
    // The next case edits the merged result, as a device keeps what its sync gave back.
    local = *merged;
  }
  // What was written loads back as the device's state.
  Result<VaultSnapshot> fresh = VaultSync(backend_, "dev-3").load();
  ASSERT_TRUE(fresh.ok());
  // Compared with sameVaultContent rather than ==, since the stored meta was stamped by the writes
  // and the returned snapshots' meta was not (see SyncWritesOnlyWhenSomethingChanged).
  EXPECT_TRUE(sameVaultContent(*fresh, local));
}

INSTANTIATE_TEST_SUITE_P(Backends, BackendContract,
                         ::testing::Values(FixtureFactory([] { return std::unique_ptr<Fixture>(new LocalFixture); }),
                                           FixtureFactory([] { return std::unique_ptr<Fixture>(new MemoryFixture); })),
                         [](const auto& param) {
                           // Each test name's suffix comes from the parameter's index: 0 is the
                           // local folder and 1 the memory backend, following the order in Values.
                           return param.index == 0 ? std::string("Local") : std::string("Memory");
                         });

// Two devices edit at random and sync in turn; the same runs go to two in-memory vaults, one
// written by syncStep (only the files that differ) and one by a whole rewrite of every sync that
// changes anything. The two vaults stay byte for byte the same.
TEST(ChangedOnlyWrite, GivesTheSameVaultAsAWholeRewriteOverRandomEdits) {
  // Six cycles, each given by a date on the 5th and its cycle name; the random edits pick among
  // them.
  const char* const cycles[][2] = {{"2025-01-05", "2025 janvier"}, {"2025-02-05", "2025 février"},
                                   {"2025-03-05", "2025 mars"},    {"2025-04-05", "2025 avril"},
                                   {"2025-05-05", "2025 mai"},     {"2025-06-05", "2025 juin"}};
  for (unsigned run = 0; run < 36; ++run) {
    // 36 runs cover 12 seeds three ways: run % 3 == 0 without stamps, 1 with stamps, and 2 with
    // stamps that vouch for nothing (fresh). For example, run 7 uses seed 3, stamped and not
    // fresh.
    const unsigned seed = run / 3 + 1;
    // Two runs in three, the changed-only side also skips reading the files whose stamp is
    // unchanged, and after its own write handles only the cycles that changed since; in the third,
    // its stamps vouch for nothing and it tells the files by their texts.
    const bool stamped = run % 3 != 0;
    const bool fresh = run % 3 == 2;
    SCOPED_TRACE("seed " + std::to_string(seed) + (stamped ? " with stamps" : "") + (fresh ? ", fresh" : ""));
    std::mt19937 random(seed);
    // Computes random() % n, so n must not be 0; this is why an empty list below always takes the
    // add branch.
    const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    auto changedOnly = std::make_shared<test::MemoryBackend>();
    changedOnly->stamps = stamped;
    changedOnly->fresh = fresh;
    auto whole = std::make_shared<test::MemoryBackend>();
    // Milliseconds since the epoch. Each tick adds one second, so every stamp is later than the
    // one before and no two edits tie.
    std::int64_t clock = 1740000000000;
    const auto tick = [&clock] { return isoFromMillis(clock += 1000); };

    VaultSnapshot start = newVaultSnapshot(
        LedgerData{1, {entry("e0", cycles[0][0], cycles[0][1])}, defaultLedgerConfig(), {}}, "dev-0", tick());
    const std::string created = tick();
    // Both vaults are created from the same seed at the same time, so they start byte for byte the
    // same.
    ASSERT_TRUE(VaultSync::create(changedOnly, "dev-0", VaultSeed::from(start), created).ok());
    ASSERT_TRUE(VaultSync::create(whole, "dev-0", VaultSeed::from(start), created).ok());
    ASSERT_EQ(changedOnly->files(), whole->files());

    // A device's own snapshot plus one engine on each vault, so both vaults see the same device
    // ids and the same order of syncs.
    struct Device {
      VaultSnapshot local;
      std::unique_ptr<VaultSync> onChangedOnly;
      std::unique_ptr<VaultSync> onWhole;
    };
    std::vector<Device> devices;
    for (const char* id : {"dev-1", "dev-2"}) {
      devices.push_back({start, std::make_unique<VaultSync>(changedOnly, id), std::make_unique<VaultSync>(whole, id)});
    }
    int next = 1;
    int writes = 0;
    for (int round = 0; round < 40; ++round) {
      Device& device = devices[pick(2)];
      VaultSnapshot& local = device.local;
      // Zero to three edits. A round with none still syncs, so syncs without local edits are
      // compared too.
      const int edits = static_cast<int>(pick(4));
      for (int k = 0; k < edits; ++k) {
        const std::string at = tick();
        // pick(10) weights the kinds. Kinds 0 and 1 add an entry (two in ten), 2 changes an
        // amount, 3 deletes by DeletedAt, 4 moves an entry to another cycle, and 5 changes a
        // target. Kind 6 adds an imported hash, 7 inserts anywhere, 8 drops an entry from the
        // device's list, and 9 inserts an edited copy that keeps the same id.
        const size_t kind = pick(10);
        // An empty list always takes the add branch, since every other branch that touches entries
        // picks an index in it.
        if (kind <= 1 || local.transactions.empty()) {
          const auto& c = cycles[pick(6)];
          local.transactions.push_back(entry("e" + std::to_string(next++), c[0], c[1], at));
        } else if (kind == 2) {
          Transaction& t = local.transactions[pick(local.transactions.size())];
          t.setMontant(-static_cast<double>(pick(10000)) / 100.0);
          t.setText(Transaction::Field::UpdatedAt, at);
        } else if (kind == 3) {
          Transaction& t = local.transactions[pick(local.transactions.size())];
          t.setText(Transaction::Field::DeletedAt, at);
          t.setText(Transaction::Field::UpdatedAt, at);
        } else if (kind == 4) {
          Transaction& t = local.transactions[pick(local.transactions.size())];
          const auto& c = cycles[pick(6)];
          t.setText(Transaction::Field::Date, c[0]);
          t.setText(Transaction::Field::Cycle, c[1]);
          t.setText(Transaction::Field::UpdatedAt, at);
        } else if (kind == 5) {
          local.config.cibles["Envie"] = static_cast<int>(pick(40));
          local.configUpdatedAt = at;
        } else if (kind == 6) {
          local.importedHashes.push_back("h" + std::to_string(next++));
        } else if (kind == 7) {
          // A new entry anywhere in the list (the ledger puts its own first).
          const auto& c = cycles[pick(6)];
          // Half the time at the front; otherwise anywhere from 0 to size, the end included.
          const size_t place = pick(2) == 0 ? 0 : pick(local.transactions.size() + 1);
          local.transactions.insert(local.transactions.begin() + static_cast<std::ptrdiff_t>(place),
                                    entry("e" + std::to_string(next++), c[0], c[1], at));
        } else if (kind == 8) {
          // An entry gone from the device's list (the vault still holds it).
          local.transactions.erase(local.transactions.begin() +
                                   static_cast<std::ptrdiff_t>(pick(local.transactions.size())));
        } else {
          // A second copy of an entry, changed, elsewhere in the list.
          Transaction copy = local.transactions[pick(local.transactions.size())];
          // The copy keeps its id, so the device's list then holds that id twice with different
          // texts and stamps.
          copy.setText(Transaction::Field::Description, "Copie " + std::to_string(next++));
          copy.setText(Transaction::Field::UpdatedAt, at);
          local.transactions.insert(
              local.transactions.begin() + static_cast<std::ptrdiff_t>(pick(local.transactions.size() + 1)), copy);
        }
      }
      const std::string now = tick();
      bool wrote = false;
      // The changed-only side: syncStep merges and writes only the files that differ.
      Result<VaultSnapshot> merged = syncStep(*device.onChangedOnly, local, now, &wrote);
      ASSERT_TRUE(merged.ok()) << merged.error().message;

      // The whole-rewrite side does the same sync by hand. It loads, merges with mergeSnapshots,
      // and writes every file when the merge differs from the vault.
      Result<VaultSnapshot> vault = device.onWhole->load();
      ASSERT_TRUE(vault.ok());
      VaultSnapshot wholeMerged = mergeSnapshots(local, *vault);
      const bool wholeWrote = !sameVaultContent(wholeMerged, *vault);
      if (wholeWrote) {
        ASSERT_TRUE(device.onWhole->write(wholeMerged, now).ok());
      }

      // After each round both sides must agree on whether to write, on the merged snapshot and on
      // every stored byte.
      EXPECT_EQ(wrote, wholeWrote) << "round " << round;
      EXPECT_EQ(*merged, wholeMerged) << "round " << round;
      ASSERT_EQ(changedOnly->files(), whole->files()) << "round " << round;
      writes += wrote ? 1 : 0;
      // The device keeps the changed-only result, which the checks above found equal to the whole
      // side's.
      local = std::move(*merged);
    }
    // Over 40 rounds, more than 10 writes shows the comparison covered writes and not only syncs
    // that found nothing to do.
    EXPECT_GT(writes, 10);  // the run did exercise writes
  }
}

// A cycle file written by another program may hold entries of another cycle: a changed-only
// write moves them to their own file as a whole rewrite does, even those it did not change.
TEST(ChangedOnlyWrite, MovesEntriesOfAnotherCycleOutOfAFileAsAWholeRewriteDoes) {
  // a and c fall in January and b in February.
  const VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1,
                                  {entry("a", "2025-01-05", "2025 janvier"), entry("b", "2025-02-05", "2025 février"),
                                   entry("c", "2025-01-09", "2025 janvier")},
                                  defaultLedgerConfig(),
                                  {}},
                       "dev-1", NOW);
  std::map<std::string, std::string> mixed;
  for (const auto& [path, text] : toVaultFiles(seed)) mixed[path] = text;
  // January's file holds b as well, after its own entries; February's file is gone.
  const std::string jan = mixed["cycles/2025-01.json"];
  const std::string feb = mixed["cycles/2025-02.json"];
  // Joins b onto January's array by cutting January's text short by two characters and February's
  // text by its first, with a comma between. This relies on the shape toVaultFiles gives these
  // texts.
  mixed["cycles/2025-01.json"] = jan.substr(0, jan.size() - 2) + "," + feb.substr(1);
  mixed.erase("cycles/2025-02.json");

  std::vector<std::map<std::string, std::string>> results;
  // The same vault and edit go once through syncStep and once through a whole write of the merge,
  // each into its own fresh memory backend.
  for (const bool changedOnly : {true, false}) {
    auto memory = std::make_shared<test::MemoryBackend>();
    for (const auto& [path, text] : mixed) ASSERT_TRUE(memory->write(path, text).ok());
    VaultSync engine(memory, "dev-1");
    Result<VaultSnapshot> vault = engine.load();
    ASSERT_TRUE(vault.ok());
    // b is read from January's file, so the loaded vault holds all three entries.
    ASSERT_EQ(vault->transactions.size(), 3u);
    VaultSnapshot local = *vault;
    // One loaded entry is edited so that the sync has something to write.
    local.transactions[0].setText(Transaction::Field::Description, "Marché");
    local.transactions[0].setText(Transaction::Field::UpdatedAt, LATER);
    if (changedOnly) {
      bool wrote = false;
      ASSERT_TRUE(syncStep(engine, local, LATER, &wrote).ok());
      EXPECT_TRUE(wrote);
    } else {
      ASSERT_TRUE(engine.write(mergeSnapshots(local, *vault), LATER).ok());
    }
    results.push_back(memory->files());
  }
  EXPECT_EQ(results[0], results[1]);
  // b ends in February's file and nowhere in January's.
  EXPECT_NE(results[0]["cycles/2025-02.json"].find("\"b\""), std::string::npos);
  EXPECT_EQ(results[0]["cycles/2025-01.json"].find("\"b\""), std::string::npos);
}

// A new vault's content: one entry in each of three cycles.
VaultSnapshot threeCycles() {
  // Each entry carries entry()'s default stamp, which is older than NOW.
  return newVaultSnapshot(LedgerData{1,
                                     {entry("a", "2025-01-05", "2025 janvier"),
                                      entry("b", "2025-02-05", "2025 février"), entry("c", "2025-03-05", "2025 mars")},
                                     defaultLedgerConfig(),
                                     {}},
                          "dev-1", NOW);
}

// On a backend with stamps, a load reads again only the files whose stamp changed, and what it
// gives is always what a fresh engine reads.
TEST(StampedLoad, ReadsAgainOnlyWhatChangedAndAlwaysGivesTheVaultAsItIs) {
  auto memory = std::make_shared<test::MemoryBackend>();
  memory->stamps = true;
  const VaultSnapshot seed = threeCycles();
  ASSERT_TRUE(VaultSync::create(memory, "dev-1", VaultSeed::from(seed), NOW).ok());
  VaultSync engine(memory, "dev-1");
  // Loads with the engine under test and counts the reads it made. It then checks the result
  // against a fresh engine on another device, which has no memory of earlier loads.
  const auto load = [&] {
    const int before = memory->reads;
    Result<VaultSnapshot> loaded = engine.load();
    const int reads = memory->reads - before;
    Result<VaultSnapshot> fresh = VaultSync(memory, "dev-2").load();
    EXPECT_TRUE(fresh.ok());
    EXPECT_TRUE(loaded.ok());
    if (loaded.ok() && fresh.ok()) {
      EXPECT_EQ(*loaded, *fresh);
    }
    return reads;
  };
  // 8 is the five fixed files (.orvane, meta.json, config.json, imported-hashes.json,
  // reconcile.json) plus three cycle files.
  EXPECT_EQ(load(), 8);  // the first load reads every file
  EXPECT_EQ(load(), 5);  // then the fixed files only

  // Another device rewrites one cycle file, at the same length.
  std::string feb = **memory->read("cycles/2025-02.json");
  const size_t amount = feb.find("-42.1");
  ASSERT_NE(amount, std::string::npos);
  feb.replace(amount, 5, "-42.7");
  ASSERT_TRUE(memory->write("cycles/2025-02.json", feb).ok());
  // 6 is the five fixed files plus February's file, whose stamp changed though its length did not;
  // the next load is back to 5.
  EXPECT_EQ(load(), 6);
  EXPECT_EQ(load(), 5);

  // A file that cannot be read fails the load; once repaired, the vault is read as it is.
  const std::string march = **memory->read("cycles/2025-03.json");
  // Broken JSON makes the load fail rather than give stale entries.
  ASSERT_TRUE(memory->write("cycles/2025-03.json", "[{").ok());
  EXPECT_FALSE(engine.load().ok());
  ASSERT_TRUE(memory->write("cycles/2025-03.json", march).ok());
  // Every file is read after the failed load (8), not just the repaired March file.
  EXPECT_EQ(load(), 8);

  // A marker of an older format: every file is read and migrated.
  ASSERT_TRUE(memory->write(".orvane", "0").ok());
  // An older marker makes the engine read every file and migrate the vault, after which the marker
  // reads "1" again.
  EXPECT_EQ(load(), 8);
  EXPECT_EQ(**memory->read(".orvane"), "1");

  // A sync writes the files that differ; the next load reads those again.
  VaultSnapshot local = *engine.load();
  // A new description with a later stamp, so the sync rewrites that entry's cycle file.
  local.transactions[1].setText(Transaction::Field::Description, "Marché");
  local.transactions[1].setText(Transaction::Field::UpdatedAt, LATER);
  bool wrote = false;
  ASSERT_TRUE(syncStep(engine, local, LATER, &wrote).ok());
  EXPECT_TRUE(wrote);
  // 6 is the five fixed files plus the one cycle file this sync wrote.
  EXPECT_EQ(load(), 6);
}

// A vault of many cycle files, read on several threads by a backend that allows it: the same
// snapshot and stamps as one read after another, and the first unreadable file in the vault's
// order fails the load, however the reads were shared.
TEST(SpreadRead, GivesWhatOneReadAfterAnotherGivesAndTheFirstFailureInOrder) {
  auto memory = std::make_shared<test::MemoryBackend>();
  memory->stamps = true;
  VaultSnapshot seed = newVaultSnapshot(LedgerData{1, {}, defaultLedgerConfig(), {}}, "dev-1", NOW);
  const char* const months[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                                "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  // 40 months from January 2020. For example, month 13 gives year 2021 and mm "02", so its entries
  // e13-0 to e13-2 are dated 2021-02-10 to 2021-02-12 in cycle "2021 février". The padding adds a
  // 0 only to months 1 to 9.
  for (int month = 0; month < 40; ++month) {
    const std::string year = std::to_string(2020 + month / 12);
    const std::string mm = (month % 12 < 9 ? "0" : "") + std::to_string(month % 12 + 1);
    for (int n = 0; n < 3; ++n) {
      seed.transactions.push_back(entry("e" + std::to_string(month) + "-" + std::to_string(n),
                                        year + "-" + mm + "-1" + std::to_string(n), year + " " + months[month % 12]));
    }
  }
  ASSERT_TRUE(VaultSync::create(memory, "dev-1", VaultSeed::from(seed), NOW).ok());
  // The reference load, made before the backend is switched to reads on several threads.
  const Result<VaultSnapshot> serial = VaultSync(memory, "dev-1").load();
  ASSERT_TRUE(serial.ok());
  ASSERT_EQ(serial->transactions.size(), 120u);

  memory->atOnce = true;
  for (unsigned threads : {1u, 2u, 4u, 7u}) {
    SCOPED_TRACE(threads);
    // Thread counts from 1 to 7, including counts that do not divide 40 files evenly.
    setCycleFileReadThreads(threads);
    VaultSync engine(memory, "dev-1");
    Result<VaultSnapshot> loaded = engine.load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, *serial);
    // Every file's stamp was kept: a second load reads the fixed files only.
    const int before = memory->cycleReads;
    ASSERT_TRUE(engine.load().ok());
    EXPECT_EQ(memory->cycleReads, before);
  }

  Result<std::vector<std::string>> names = memory->list("cycles");
  ASSERT_TRUE(names.ok());
  ASSERT_EQ(names->size(), 40u);
  // Two unreadable files, given in the order 30 then 9. The error must name the one at index 9,
  // the earlier in the listing, however the threads share the reads.
  memory->unreadable = {"cycles/" + (*names)[30], "cycles/" + (*names)[9]};
  for (unsigned threads : {1u, 2u, 4u, 7u}) {
    SCOPED_TRACE(threads);
    setCycleFileReadThreads(threads);
    Result<VaultSnapshot> loaded = VaultSync(memory, "dev-1").load();
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "Lecture impossible de cycles/" + (*names)[9]);
  }
  // Sets the thread count back to 0 so later tests do not run with the last value used here.
  setCycleFileReadThreads(0);
}

// A start from the marks that an earlier sync left: no cycle file is read while the vault is as
// marked, and the result is always the merge of the device's side with the vault as it is now.
TEST(StartFromMarks, ReadsNoEntryWhileTheVaultIsAsMarkedAndMergesEveryOtherChange) {
  using Between = std::function<void(test::MemoryBackend&, VaultSync & first, VaultSnapshot & local)>;
  // Runs another device's sync on the same memory backend. The no-op deleter keeps the shared_ptr
  // from deleting a backend it does not own.
  const auto otherDevice = [](test::MemoryBackend& memory, const std::function<void(VaultSnapshot&)>& edit) {
    VaultSync other(std::shared_ptr<StorageBackend>(&memory, [](StorageBackend*) {}), "dev-2");
    VaultSnapshot theirs = *other.load();
    edit(theirs);
    ASSERT_TRUE(syncStep(other, theirs, LATER).ok());
  };
  struct Case {
    const char* name;
    bool fresh;       // stamps vouch for nothing: the marks hold the texts' fingerprints
    int cycleReads;   // reads of cycle files by the second start, or -1 when it must read the vault
    Between between;  // what happens between the two starts
  };
  // The cases expecting 0 reads use stamps that vouch (fresh false). With fresh, the marks hold
  // fingerprints of the texts, so all three cycle files are read to compare them even when nothing
  // changed.
  const std::vector<Case> cases = {
      {"nothing changed", false, 0, [](auto&, auto&, auto&) {}},
      {"nothing changed, marks by fingerprint", true, 3, [](auto&, auto&, auto&) {}},
      {"another device adds an entry", false, -1,
       [&](test::MemoryBackend& memory, VaultSync&, VaultSnapshot&) {
         otherDevice(memory, [](VaultSnapshot& v) {
           v.transactions.push_back(entry("d", "2025-02-10", "2025 février", LATER));
         });
       }},
      {"another device adds a cycle", false, -1,
       [&](test::MemoryBackend& memory, VaultSync&, VaultSnapshot&) {
         otherDevice(memory,
                     [](VaultSnapshot& v) { v.transactions.push_back(entry("d", "2025-04-10", "2025 avril", LATER)); });
       }},
      {"another device edits an entry in place, at the same length and stamp", true, -1,
       [](test::MemoryBackend& memory, VaultSync&, VaultSnapshot&) {
         std::string feb = **memory.read("cycles/2025-02.json");
         const size_t at = feb.find("2025-02-01T00:00:00.000Z");
         ASSERT_NE(at, std::string::npos);
         // Replaces 24 characters with 24, putting a stamp one millisecond later in place of the
         // default one. Size and file stamp stay the same, so only the text can tell.
         feb.replace(at, 24, "2025-02-01T00:00:00.001Z");
         ASSERT_TRUE(memory.write("cycles/2025-02.json", feb).ok());
       }},
      {"another device changes the targets", false, 0,
       [&](test::MemoryBackend& memory, VaultSync&, VaultSnapshot&) {
         // Only config.json changes, so the second start still reads no cycle file yet must merge
         // the new targets.
         otherDevice(memory, [](VaultSnapshot& v) {
           v.config.cibles["Envie"] = 5;
           v.configUpdatedAt = LATER;
         });
       }},
      // This device wrote after the marks were taken, and stopped before it kept newer ones: before
      // its cache held the write's result, or after.
      {"a later write of this device, cache not saved", false, -1,
       [](test::MemoryBackend&, VaultSync& first, VaultSnapshot& local) {
         VaultSnapshot edited = local;
         edited.transactions.push_back(entry("d", "2025-02-10", "2025 février", LATER));
         ASSERT_TRUE(syncStep(first, edited, LATER).ok());
       }},
      {"a later write of this device, cache saved", true, -1,
       [](test::MemoryBackend&, VaultSync& first, VaultSnapshot& local) {
         local.transactions.push_back(entry("d", "2025-02-10", "2025 février", LATER));
         local = *syncStep(first, local, LATER);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto memory = std::make_shared<test::MemoryBackend>();
    memory->stamps = true;
    memory->fresh = c.fresh;
    const VaultSnapshot seed = threeCycles();
    ASSERT_TRUE(VaultSync::create(memory, "dev-1", VaultSeed::from(seed), NOW).ok());
    VaultSync first(memory, "dev-1");
    // The first engine syncs the unchanged seed, which leaves marks describing the vault.
    Result<VaultSnapshot> synced = syncStep(first, seed, NOW);
    ASSERT_TRUE(synced.ok());
    ASSERT_TRUE(first.hasMarks());
    // Held as a copy, so whatever first does in between cannot change the marks the second start
    // is given.
    const CycleFileMarks marks = first.marks();
    VaultSnapshot local = *synced;
    c.between(*memory, first, local);

    // The expected outcome: the device's snapshot merged with the vault as a third device reads it
    // now.
    Result<VaultSnapshot> vault = VaultSync(memory, "dev-3").load();
    ASSERT_TRUE(vault.ok());
    const MergedSnapshot expected = mergeWithVault(local, *vault);
    VaultSync second(memory, "dev-1");
    const int before = memory->cycleReads;
    bool wrote = false;
    // The second engine gets the saved marks and may skip reading cycle files while the vault
    // matches them.
    Result<VaultSnapshot> result = syncStep(second, local, LATER, &wrote, &marks);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, expected.snapshot);
    EXPECT_EQ(wrote, !expected.sameAsVault);
    if (c.cycleReads >= 0) {
      EXPECT_EQ(memory->cycleReads - before, c.cycleReads);
    } else {
      EXPECT_GE(memory->cycleReads - before, 3);  // the vault was read
    }
    // The marks the second start leaves describe the vault as it now is.
    ASSERT_TRUE(second.hasMarks());
    // A fresh engine must find the vault as the new marks describe it, so loadUnchanged gives a
    // value, not an empty optional.
    Result<std::optional<VaultSnapshot>> again = VaultSync(memory, "dev-1").loadUnchanged(second.marks());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->has_value());
  }
}

// After its own write, a sync handles only the cycle files of the entries that changed since; it
// never hides a change (of this device or another) and leaves the vault a whole rewrite leaves.
TEST(SyncAfterWrite, WritesOnlyTheChangedCyclesAndGivesWhatAWholeRewriteGives) {
  using Edit = std::function<void(test::MemoryBackend&, VaultSnapshot&)>;
  // Both are later than the engine's own write and the other device's sync time, and t3 is later
  // than t2, which decides the merges below.
  const std::string t2 = "2025-03-03T10:00:00.000Z";
  const std::string t3 = "2025-03-04T10:00:00.000Z";
  const auto otherDevice = [](test::MemoryBackend& memory, const std::function<void(VaultSnapshot&)>& edit) {
    VaultSync other(std::shared_ptr<StorageBackend>(&memory, [](StorageBackend*) {}), "dev-2");
    VaultSnapshot theirs = *other.load();
    edit(theirs);
    ASSERT_TRUE(syncStep(other, theirs, "2025-03-02T12:00:00.000Z").ok());
  };
  // Finds an entry by id. A missing id throws, which fails the test.
  const auto at = [](VaultSnapshot& s, std::string_view id) -> Transaction& {
    for (Transaction& t : s.transactions) {
      if (t.id() == id) return t;
    }
    throw std::logic_error("no such entry");
  };
  struct Case {
    const char* name;
    bool fresh;       // stamps vouch for nothing: the files are told by their texts
    bool readsVault;  // the sync takes the whole road: it reads the vault's cycle files again
    std::vector<std::string> written;
    std::vector<std::string> removed;
    Edit edit;
  };
  // The seed holds a and a2 in January, b and b2 in February, and c in March. Before each case the
  // engine has just written b, so February's file is the one it wrote last.
  const std::vector<Case> cases = {
      {"nothing changed", false, false, {}, {}, [](auto&, auto&) {}},
      {"an entry edited",
       false,
       false,
       {"cycles/2025-01.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         at(s, "a2").setMontant(-1);
         at(s, "a2").setText(Transaction::Field::UpdatedAt, t2);
       }},
      {"an entry edited, files told by their texts",
       true,
       false,
       {"cycles/2025-02.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         // b is the entry this engine wrote last. With fresh set, files are told by their texts,
         // and no exact read count is checked.
         at(s, "b").setMontant(-1);
         at(s, "b").setText(Transaction::Field::UpdatedAt, t2);
       }},
      {"an entry deleted",
       false,
       false,
       {"cycles/2025-03.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         at(s, "c").setText(Transaction::Field::DeletedAt, t2);
         at(s, "c").setText(Transaction::Field::UpdatedAt, t2);
       }},
      {"an entry moved to another cycle by its date",
       false,
       false,
       {"cycles/2025-01.json", "cycles/2025-02.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         at(s, "b2").setText(Transaction::Field::Date, "2025-01-20");
         at(s, "b2").setText(Transaction::Field::Cycle, "2025 janvier");
         at(s, "b2").setText(Transaction::Field::UpdatedAt, t2);
       }},
      {"the last entry of a cycle moved out of it",
       false,
       false,
       {"cycles/2025-01.json", "meta.json"},
       {"cycles/2025-03.json"},
       [&](auto&, VaultSnapshot& s) {
         // Only the cycle text changes and the date stays in March, yet the entry goes to
         // January's file and March's file is removed: files follow the cycle field.
         at(s, "c").setText(Transaction::Field::Cycle, "2025 janvier");
         at(s, "c").setText(Transaction::Field::UpdatedAt, t2);
       }},
      {"an entry added first, as the ledger adds them",
       false,
       false,
       {"cycles/2025-02.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         s.transactions.insert(s.transactions.begin(), entry("n", "2025-02-20", "2025 février", t2));
       }},
      {"an entry added between others, in a new cycle",
       false,
       false,
       {"cycles/2025-04.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         s.transactions.insert(s.transactions.begin() + 2, entry("n", "2025-04-20", "2025 avril", t2));
       }},
      {"an entry edited and one added in its cycle",
       false,
       false,
       {"cycles/2025-01.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         at(s, "a").setText(Transaction::Field::Description, "Marché");
         at(s, "a").setText(Transaction::Field::UpdatedAt, t2);
         s.transactions.insert(s.transactions.begin() + 3, entry("n", "2025-01-25", "2025 janvier", t2));
       }},
      {"the targets changed",
       false,
       false,
       {"config.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         s.config.cibles["Envie"] = 12;
         s.configUpdatedAt = t2;
       }},
      {"another device changed the same cycle, this one another entry of it",
       false,
       true,
       {"cycles/2025-01.json", "meta.json"},
       {},
       [&](test::MemoryBackend& memory, VaultSnapshot& s) {
         // The other device touches a2 and this device touches a, both in January. The sync must
         // read the vault again, and January's file carries both changes.
         otherDevice(memory, [&](VaultSnapshot& v) { at(v, "a2").setText(Transaction::Field::UpdatedAt, t2); });
         at(s, "a").setText(Transaction::Field::UpdatedAt, t3);
       }},
      {"another device changed the same entry later",
       false,
       true,
       {},
       {},
       [&](test::MemoryBackend& memory, VaultSnapshot& s) {
         // This device edits a at t2 and the other device edits it at t3. The later edit wins, the
         // vault already holds it, and nothing is written.
         at(s, "a").setText(Transaction::Field::Description, "Ici");
         at(s, "a").setText(Transaction::Field::UpdatedAt, t2);
         otherDevice(memory, [&](VaultSnapshot& v) {
           at(v, "a").setText(Transaction::Field::Description, "Là-bas");
           at(v, "a").setText(Transaction::Field::UpdatedAt, t3);
         });
       }},
      // (a tie: this device's version of the entry stays, and goes back into the file)
      {"another device changed another cycle's file, at the same stamp",
       true,
       true,
       {"cycles/2025-01.json", "cycles/2025-02.json", "meta.json"},
       {},
       [&](test::MemoryBackend& memory, VaultSnapshot& s) {
         // February's text is altered at the same length and stamp, so only its text shows the
         // change, while this device changes a. Both January's file and February's are written.
         std::string feb = **memory.read("cycles/2025-02.json");
         const size_t found = feb.find("\"Courses\"");
         ASSERT_NE(found, std::string::npos);
         feb.replace(found, 9, "\"Coursez\"");
         ASSERT_TRUE(memory.write("cycles/2025-02.json", feb).ok());
         at(s, "a").setText(Transaction::Field::UpdatedAt, t2);
       }},
      {"an entry of the vault missing from the device's list",
       false,
       true,
       {},
       {},
       [](auto&, VaultSnapshot& s) { s.transactions.erase(s.transactions.begin() + 1); }},
      {"an id twice in the device's list",
       false,
       true,
       {"cycles/2025-03.json", "meta.json"},
       {},
       [&](auto&, VaultSnapshot& s) {
         // A changed copy of c with a later stamp goes first, so the id appears twice. The vault's
         // cycle files are read again and only March's file is rewritten.
         Transaction copy = at(s, "c");
         copy.setText(Transaction::Field::Description, "Copie");
         copy.setText(Transaction::Field::UpdatedAt, t2);
         s.transactions.insert(s.transactions.begin(), copy);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto memory = std::make_shared<test::MemoryBackend>();
    memory->stamps = true;
    memory->fresh = c.fresh;
    const VaultSnapshot seed =
        newVaultSnapshot(LedgerData{1,
                                    {entry("a", "2025-01-05", "2025 janvier"), entry("b", "2025-02-05", "2025 février"),
                                     entry("a2", "2025-01-06", "2025 janvier"), entry("c", "2025-03-05", "2025 mars"),
                                     entry("b2", "2025-02-06", "2025 février")},
                                    defaultLedgerConfig(),
                                    {"h"}},
                         "dev-1", NOW);
    ASSERT_TRUE(VaultSync::create(memory, "dev-1", VaultSeed::from(seed), NOW).ok());
    VaultSync engine(memory, "dev-1");
    VaultSnapshot local = *engine.load();
    // This engine's own write, which the next sync starts from.
    at(local, "b").setText(Transaction::Field::UpdatedAt, "2025-03-01T12:00:00.000Z");
    bool wrote = false;
    // The engine's own write of b, which every case starts from.
    local = *syncStep(engine, local, "2025-03-01T12:00:00.000Z", &wrote);
    ASSERT_TRUE(wrote);

    c.edit(*memory, local);
    // The same sync by a whole rewrite, on a copy of the vault.
    auto whole = std::make_shared<test::MemoryBackend>();
    // Copies every stored file into a second backend for the reference sync, which neither reads
    // nor changes the vault under test.
    for (const auto& [path, text] : memory->files()) ASSERT_TRUE(whole->write(path, text).ok());
    VaultSync reference(whole, "dev-1");
    Result<VaultSnapshot> vault = reference.load();
    ASSERT_TRUE(vault.ok());
    const VaultSnapshot expected = mergeSnapshots(local, *vault);
    const bool writes = !sameVaultContent(expected, *vault);
    if (writes) {
      ASSERT_TRUE(reference.write(expected, LATER).ok());
    }

    // Clears the recorded paths so only this sync's writes are compared.
    memory->written.clear();
    memory->removed.clear();
    const int cycleReads = memory->cycleReads;
    Result<VaultSnapshot> result = syncStep(engine, local, LATER, &wrote);
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(*result, expected);
    EXPECT_EQ(wrote, writes);
    EXPECT_EQ(memory->files(), whole->files());
    EXPECT_EQ(memory->written, c.written);
    EXPECT_EQ(memory->removed, c.removed);
    if (c.readsVault) {
      EXPECT_GE(memory->cycleReads - cycleReads, 2);
    } else if (!c.fresh) {
      // Only the file this engine wrote last is read again: it was marked by its text.
      EXPECT_EQ(memory->cycleReads - cycleReads, 1);
    }
    // The marks left describe the vault as it is, and the next sync starts from this one.
    ASSERT_TRUE(engine.hasMarks());
    Result<std::optional<VaultSnapshot>> again = VaultSync(memory, "dev-1").loadUnchanged(engine.marks());
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again->has_value());
    // A sync of the result right away must find nothing to write and return the same entries.
    Result<VaultSnapshot> next = syncStep(engine, *result, "2025-03-05T10:00:00.000Z", &wrote);
    ASSERT_TRUE(next.ok());
    EXPECT_FALSE(wrote);
    EXPECT_EQ(next->transactions, result->transactions);
  }
}

// Behaviour of the local folder backend itself.
class LocalFolder : public ::testing::Test {
 protected:
  // Declared before backend, so the folder exists when the backend is built from its path.
  test::TempDir dir;
  LocalFolderBackend backend{dir.path().string()};
  // Writes bytes straight to disk, bypassing the backend and creating parent folders, so tests can
  // plant files the backend never wrote.
  void writeRaw(const std::string& rel, const std::string& bytes) {
    fs::create_directories((dir.path() / rel).parent_path());
    std::ofstream(dir.path() / rel, std::ios::binary) << bytes;
  }
};

TEST(LocalFolderJoin, SeparatorsAndRoots) {
  struct Case {
    const char* root;
    const char* rel;
    const char* joined;
    const char* parent;
  };
  // For a root of "/" the parent of the joined path comes out empty. Backslash roots get backslash
  // separators, and a trailing separator on the root is not doubled.
  const Case cases[] = {
      {"/home/u/Budget/", "meta.json", "/home/u/Budget/meta.json", "/home/u/Budget"},
      {"/home/u/Budget", "cycles/2025-01.json", "/home/u/Budget/cycles/2025-01.json", "/home/u/Budget/cycles"},
      {"/", "meta.json", "/meta.json", ""},
      {"C:\\Budget", "cycles/2025-01.json", "C:\\Budget\\cycles\\2025-01.json", "C:\\Budget\\cycles"},
      {"C:\\Budget\\", "meta.json", "C:\\Budget\\meta.json", "C:\\Budget"},
  };
  for (const Case& c : cases) {
    const std::string joined = LocalFolderBackend::join(c.root, c.rel);
    EXPECT_EQ(joined, c.joined);
    EXPECT_EQ(LocalFolderBackend::parentOf(joined), c.parent);
  }
}

TEST_F(LocalFolder, ReadDecodesUtf8) {
  // Three extra bytes precede [1], and the read drops them.
  writeRaw("bom.json", "\xEF\xBB\xBF[1]");
  // A lone byte and a cut-off sequence each come back as the same three-byte sequence in the
  // expected text.
  writeRaw("bad.json", "caf\xE9 \xE2\x82");
  writeRaw("empty.json", "");
  EXPECT_EQ(**backend.read("bom.json"), "[1]");
  EXPECT_EQ(**backend.read("bad.json"), "caf\xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_EQ(**backend.read("empty.json"), "");
}

// The engine takes the folder's texts as checked: a byte that is no UTF-8 reaches the entries as
// the folder's read mended it, never as it lies on the disk.
TEST_F(LocalFolder, ALoadGivesTheEntriesAsTheReadMendedThem) {
  // Shared by create and the load; the cycle file is then planted on disk around it.
  auto shared = std::make_shared<LocalFolderBackend>(dir.path().string());
  VaultSnapshot seed = newVaultSnapshot(LedgerData{1, {}, defaultLedgerConfig(), {}}, "dev-1", NOW);
  ASSERT_TRUE(VaultSync::create(shared, "dev-1", VaultSeed::from(seed), NOW).ok());
  // The description holds one byte that is not UTF-8 next to a valid two-byte character. Only the
  // bad byte is replaced in the loaded entry.
  writeRaw("cycles/2025-01.json",
           "[{\"id\": \"a\", \"cycle\": \"2025 janvier\", \"description\": \"caf\xE9 cr\xC3\xA8me\"}]");
  Result<VaultSnapshot> loaded = VaultSync(shared, "dev-2").load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  ASSERT_EQ(loaded->transactions.size(), 1u);
  EXPECT_EQ(loaded->transactions[0].description(), "caf\xEF\xBF\xBD cr\xC3\xA8me");
}

TEST_F(LocalFolder, ListGivesPlainFilesOnlyAndHidesTemporaryFiles) {
  writeRaw("cycles/2025-01.json", "[]");
  // A dot file that is not a temporary file is listed; the temporary file, the subfolder and the
  // symlink are not.
  writeRaw("cycles/.hidden.json", "[]");
  writeRaw("cycles/.orvane-tmp-0123456789abcdef", "[");
  fs::create_directories(dir.path() / "cycles/sub");
  fs::create_symlink(dir.path() / "cycles/2025-01.json", dir.path() / "cycles/link.json");
  EXPECT_EQ(sorted(*backend.list("cycles")), (std::vector<std::string>{".hidden.json", "2025-01.json"}));
}

TEST_F(LocalFolder, WriteLeavesNoTemporaryFileAndSweepsOldLeftovers) {
  // The first two leftovers are dated five minutes back below. This third one keeps the current
  // time and must survive the sweep.
  writeRaw(".orvane-tmp-aaaaaaaaaaaaaaaa", "old crash");
  writeRaw("cycles/.orvane-tmp-bbbbbbbbbbbbbbbb", "old crash");
  writeRaw("cycles/.orvane-tmp-cccccccccccccccc", "a write under way elsewhere");
  const auto old = std::chrono::system_clock::now() - std::chrono::minutes(5);
  struct utimbuf times {};
  times.actime = times.modtime = std::chrono::system_clock::to_time_t(old);
  ASSERT_EQ(::utime((dir.path() / ".orvane-tmp-aaaaaaaaaaaaaaaa").c_str(), &times), 0);
  ASSERT_EQ(::utime((dir.path() / "cycles/.orvane-tmp-bbbbbbbbbbbbbbbb").c_str(), &times), 0);

  ASSERT_TRUE(backend.write("meta.json", "{}").ok());
  EXPECT_TRUE(fs::exists(dir.path() / ".orvane-tmp-aaaaaaaaaaaaaaaa"));  // only a marker write sweeps
  // The marker write sweeps old leftovers in both the root and the cycles folder.
  ASSERT_TRUE(backend.write(".orvane", "1").ok());
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    left.push_back(fs::relative(e.path(), dir.path()).string());
  EXPECT_EQ(sorted(left),
            (std::vector<std::string>{".orvane", "cycles", "cycles/.orvane-tmp-cccccccccccccccc", "meta.json"}));
}

// A stamp vouches for a file only once its last change is two seconds old, and any later change
// gives another stamp: a rewrite in place at the same length whose modification time is set
// back, a file renamed over it, a change of its permissions.
TEST_F(LocalFolder, StampsChangeWithEveryChangeAndVouchOnlyForSettledFiles) {
  using namespace std::chrono;
  const auto realNow = [] { return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count(); };
  const std::string path = "cycles/2025-01.json";
  const fs::path full = dir.path() / path;
  writeRaw(path, "[1]");
  // An empty stamp vouches for nothing: the file changed too recently. An absent file gets none
  // either.
  EXPECT_EQ(*backend.stampOf(path), "");  // just written
  EXPECT_EQ(*backend.stampOf("cycles/absent.json"), "");

  std::int64_t offset = 0;  // how far the test's clock runs ahead of the real one
  // The clock reads offset by reference, so changing offset later moves it at once.
  backend.setClockForTest([&] { return realNow() + offset; });
  // 10 s in nanoseconds, 10,000,000,000, which puts the file's last change well past the settling
  // time.
  offset = seconds(10).count() * 1'000'000'000;
  std::string first;
  // Gives the file's text and sets first to that same file's stamp.
  ASSERT_EQ(**backend.readStamped(path, first), "[1]");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(*backend.stampOf(path), first);
  // The folder's listing with stamps gives each file `list` gives, with the stamp stampOf gives.
  writeRaw("cycles/2025-02.json", "[]");
  fs::create_directories(dir.path() / "cycles" / "sub");
  writeRaw("cycles/.orvane-tmp-0123", "[");
  Result<std::vector<std::pair<std::string, std::string>>> listed = backend.listStamped("cycles");
  ASSERT_TRUE(listed.ok());
  std::vector<std::pair<std::string, std::string>> expected;
  const std::vector<std::string> names = *backend.list("cycles");
  for (const std::string& name : names) expected.emplace_back(name, *backend.stampOf("cycles/" + name));
  EXPECT_EQ(sorted(*listed), sorted(expected));
  // Two names: the subfolder and the temporary file are left out, as list leaves them out.
  EXPECT_EQ(listed->size(), 2u);
  EXPECT_TRUE(backend.listStamped("absent")->empty());

  // The original times, kept so that the in-place rewrite can set them back.
  struct stat before {};
  ASSERT_EQ(::stat(full.c_str(), &before), 0);
  std::vector<std::string> seen = {first};
  const auto changedStamp = [&](const char* what, const std::function<void()>& change) {
    std::this_thread::sleep_for(milliseconds(20));  // past the tick of the file system's clock
    change();
    std::string stamp;
    ASSERT_TRUE(backend.readStamped(path, stamp).ok());
    EXPECT_FALSE(stamp.empty()) << what;
    // Each change must give a stamp never seen before, not merely one that differs from the last.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), stamp), seen.end()) << what;
    seen.push_back(stamp);
  };
  // Same length, and access and modification times restored with utimensat, so size and time alone
  // cannot reveal the change.
  changedStamp("in place, time set back", [&] {
    std::ofstream(full, std::ios::binary | std::ios::trunc) << "[2]";
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, full.c_str(), times, 0), 0);
  });
  changedStamp("renamed over", [&] { ASSERT_TRUE(backend.write(path, "[3]").ok()); });
  changedStamp("permissions", [&] { fs::permissions(full, fs::perms::owner_read | fs::perms::owner_write); });

  // With the real clock again, the changes just made are too recent to vouch for.
  offset = 0;
  // Starts non-empty to show that readStamped clears it for a file too recent to vouch for.
  std::string recent = "x";
  EXPECT_EQ(**backend.readStamped(path, recent), "[3]");
  EXPECT_EQ(recent, "");
}

TEST_F(LocalFolder, HostFailuresAreErrorsNotAbsence) {
  // A folder at config.json: read and write must fail with errors rather than report the file as
  // absent.
  fs::create_directories(dir.path() / "config.json");  // a folder where a file is expected
  EXPECT_FALSE(backend.read("config.json").ok());
  Status s = backend.write("config.json", "{}");
  ASSERT_FALSE(s.ok());
  // The error message names the file.
  EXPECT_NE(s.error().message.find("config.json"), std::string::npos);
  writeRaw("plain", "x");
  EXPECT_FALSE(backend.write("plain/inside.json", "{}").ok());  // a file where a folder is expected

  // Root bypasses permission checks, so the remaining checks are skipped when running as root.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  writeRaw("cycles/2025-01.json", "[]");
  // With no permissions on cycles, listing, reading, exists and writing inside it all fail.
  fs::permissions(dir.path() / "cycles", fs::perms::none);
  EXPECT_FALSE(backend.list("cycles").ok());
  EXPECT_FALSE(backend.read("cycles/2025-01.json").ok());
  EXPECT_FALSE(backend.exists("cycles/2025-01.json").ok());
  EXPECT_FALSE(backend.write("cycles/2025-02.json", "[]").ok());
  // Permissions are restored so the temporary folder can be emptied and removed afterwards.
  fs::permissions(dir.path() / "cycles", fs::perms::owner_all);
}

}  // namespace
}  // namespace orvane
