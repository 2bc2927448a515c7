// A writer killed at any point of a vault write (points drawn from a printed seed, reached
// through the backend, so that a slow build kills at the same places) leaves a vault that loads,
// with every entry that was there before the write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "tests/support/TempDir.h"
#include "vault/LocalFolderBackend.h"
#include "vault/VaultSync.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::vector<Transaction> entries(int count, const std::string& updatedAt) {
  std::vector<Transaction> out;
  for (int i = 0; i < count; ++i) {
    Transaction t;
    t.setText(Transaction::Field::Id, "id-" + std::to_string(i));
    const int month = i % 24;
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-10", 2023 + month / 12, month % 12 + 1);
    t.setText(Transaction::Field::Date, date);
    t.setText(Transaction::Field::Cycle, "cycle " + std::to_string(month));
    t.setText(Transaction::Field::Description, std::string(200, 'x'));
    t.setMontant(-i);
    t.setText(Transaction::Field::UpdatedAt, updatedAt);
    out.push_back(std::move(t));
  }
  return out;
}

// Where a writer is killed: inside the n-th file write, with half of the file in its temporary
// file, or right after the n-th file write completed.
struct KillPoint {
  int write;
  bool midFile;
};

// A backend whose process kills itself at the chosen point.
class KillingBackend final : public StorageBackend {
 public:
  KillingBackend(const std::string& root, KillPoint at) : files_(root), at_(at) {
    if (at_.midFile) {
      files_.setMidWriteHook([this](const std::string&) {
        if (writes_ + 1 == at_.write) ::raise(SIGKILL);
      });
    }
  }
  Result<bool> exists(const std::string& path) override { return files_.exists(path); }
  Result<std::optional<std::string>> read(const std::string& path) override { return files_.read(path); }
  Status write(const std::string& path, const std::string& text) override {
    Status written = files_.write(path, text);
    if (++writes_ == at_.write && !at_.midFile) ::raise(SIGKILL);
    return written;
  }
  Result<std::vector<std::string>> list(const std::string& folder) override { return files_.list(folder); }
  Status remove(const std::string& path) override { return files_.remove(path); }

 private:
  LocalFolderBackend files_;
  KillPoint at_;
  int writes_ = 0;
};

// The seed of the kill points: ORVANE_CRASH_SEED replays a run, else a fresh one (printed).
std::uint32_t crashSeed() {
  if (const char* given = std::getenv("ORVANE_CRASH_SEED")) return static_cast<std::uint32_t>(std::stoul(given));
  return std::random_device{}();
}

TEST(Crash, AWriterKilledMidWriteLeavesAVaultThatLoads) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  constexpr int kEntries = 3000;
  auto backend = std::make_shared<LocalFolderBackend>(root);
  VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1, entries(kEntries, "2025-01-01T00:00:00.000Z"), defaultLedgerConfig(), {}}, "dev",
                       "2025-01-01T00:00:00.000Z");
  ASSERT_TRUE(VaultSync::create(backend, "dev", VaultSeed::from(seed), "2025-01-01T00:00:00.000Z").ok());
  // File writes of one vault write: kill points range over two vault writes.
  int writesPerVaultWrite = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) writesPerVaultWrite += e.is_regular_file() ? 1 : 0;

  const std::uint32_t seedValue = crashSeed();
  std::printf("crash test seed %u (replay with ORVANE_CRASH_SEED=%u)\n", seedValue, seedValue);
  RecordProperty("seed", std::to_string(seedValue));
  std::mt19937 rng(seedValue);
  std::uniform_int_distribution<int> writeIndex(1, 2 * writesPerVaultWrite);
  int killedMidWrite = 0;
  for (int round = 0; round < 25; ++round) {
    const KillPoint at{writeIndex(rng), round % 2 == 0};
    SCOPED_TRACE("seed " + std::to_string(seedValue) + ", round " + std::to_string(round) + ": killed " +
                 (at.midFile ? "inside" : "after") + " file write " + std::to_string(at.write));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Rewrite every file again and again, each time with newer entries, until the kill point.
      VaultSync engine(std::make_shared<KillingBackend>(root, at), "writer");
      for (int i = 0;; ++i) {
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2025-02-01T00:00:%02d.%03dZ", i / 1000 % 60, i % 1000);
        VaultSnapshot next = seed;
        next.transactions = entries(kEntries, stamp);
        if (!engine.write(next, stamp).ok()) ::_exit(3);
      }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    bool leftover = false;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      leftover = leftover || LocalFolderBackend::isTemporaryName(e.path().filename().string());
    }
    killedMidWrite += leftover ? 1 : 0;

    VaultSync reader(std::make_shared<LocalFolderBackend>(root), "reader");
    Result<VaultSnapshot> loaded = reader.load();
    ASSERT_TRUE(loaded.ok()) << "round " << round << ": " << loaded.error().message;
    EXPECT_EQ(loaded->transactions.size(), static_cast<size_t>(kEntries)) << "round " << round;
  }
  // A kill inside a file's write leaves its temporary file; the leftovers are swept by a later
  // write once they are old.
  EXPECT_GT(killedMidWrite, 0);
  const auto old = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::minutes(5));
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    struct utimbuf times {
      old, old
    };
    if (LocalFolderBackend::isTemporaryName(e.path().filename().string())) ::utime(e.path().c_str(), &times);
  }
  VaultSync engine(backend, "dev");
  ASSERT_TRUE(engine.write(*engine.load(), "2025-03-01T00:00:00.000Z").ok());
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    EXPECT_FALSE(LocalFolderBackend::isTemporaryName(e.path().filename().string())) << e.path();
  }
}

// A sync that changes three cycles and adds a fourth writes four cycle files, then meta.json. A
// writer killed inside or after any of those writes leaves a vault that loads, holds every entry
// (old or new version), shows the new stamp only once every changed file is written, and that the
// writer's next sync completes.
TEST(Crash, AWriterKilledInAChangedOnlyWriteLeavesAVaultThatLoadsAndTheNextSyncCompletesIt) {
  constexpr int kEntries = 600;
  const std::string before = "2025-01-01T00:00:00.000Z";
  const std::string stamp = "2025-02-01T00:00:00.000Z";
  VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1, entries(kEntries, before), defaultLedgerConfig(), {}}, "dev", before);
  VaultSnapshot next = seed;
  for (Transaction& t : next.transactions) {
    if (t.cycle() == "cycle 1" || t.cycle() == "cycle 5" || t.cycle() == "cycle 9") {
      t.setMontant(t.montant() - 1000);
      t.setText(Transaction::Field::UpdatedAt, stamp);
    }
  }
  Transaction added;
  added.setText(Transaction::Field::Id, "added");
  added.setText(Transaction::Field::Date, "2027-01-10");
  added.setText(Transaction::Field::Cycle, "cycle new");
  added.setText(Transaction::Field::UpdatedAt, stamp);
  next.transactions.push_back(added);
  std::map<std::string, Transaction> wanted;
  size_t changed = 0;
  for (const Transaction& t : next.transactions) {
    wanted.emplace(t.id(), t);
    changed += t.updatedAt() == stamp ? 1 : 0;
  }
  constexpr int kWrites = 5;  // four cycle files, then meta.json

  for (int write = 1; write <= kWrites; ++write) {
    for (const bool midFile : {true, false}) {
      SCOPED_TRACE(std::string("killed ") + (midFile ? "inside" : "after") + " file write " + std::to_string(write));
      test::TempDir dir;
      const std::string root = dir.path().string();
      ASSERT_TRUE(
          VaultSync::create(std::make_shared<LocalFolderBackend>(root), "dev", VaultSeed::from(seed), before).ok());
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        VaultSync engine(std::make_shared<KillingBackend>(root, KillPoint{write, midFile}), "writer");
        (void)syncStep(engine, next, stamp);
        ::_exit(3);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

      VaultSync engine(std::make_shared<LocalFolderBackend>(root), "writer");
      Result<VaultSnapshot> loaded = engine.load();
      ASSERT_TRUE(loaded.ok()) << loaded.error().message;
      size_t newer = 0;
      std::set<std::string> ids;
      for (const Transaction& t : loaded->transactions) {
        ids.emplace(t.id());
        newer += t.updatedAt() == stamp ? 1 : 0;
      }
      EXPECT_EQ(ids.size(), static_cast<size_t>(ids.contains("added") ? kEntries + 1 : kEntries));
      if (loaded->meta.lastWriteAt == stamp) {
        EXPECT_EQ(newer, changed) << "a new stamp over old files";
      }

      ASSERT_TRUE(syncStep(engine, next, "2025-03-01T00:00:00.000Z").ok());
      Result<VaultSnapshot> completed = VaultSync(std::make_shared<LocalFolderBackend>(root), "reader").load();
      ASSERT_TRUE(completed.ok()) << completed.error().message;
      ASSERT_EQ(completed->transactions.size(), wanted.size());
      for (const Transaction& t : completed->transactions) {
        const std::string id(t.id());
        ASSERT_TRUE(wanted.contains(id)) << id;
        EXPECT_TRUE(t == wanted.at(id)) << id;
      }
    }
  }
}

}  // namespace
}  // namespace orvane
