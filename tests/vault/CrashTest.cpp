// A writer killed at a random point of a vault write leaves a vault that loads, with every entry
// that was there before the write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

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

TEST(Crash, AWriterKilledMidWriteLeavesAVaultThatLoads) {
  test::TempDir dir;
  const std::string root = dir.path().string();
  constexpr int kEntries = 3000;
  auto backend = std::make_shared<LocalFolderBackend>(root);
  VaultSnapshot seed =
      newVaultSnapshot(LedgerData{1, entries(kEntries, "2025-01-01T00:00:00.000Z"), defaultLedgerConfig(), {}}, "dev",
                       "2025-01-01T00:00:00.000Z");
  ASSERT_TRUE(VaultSync::create(backend, "dev", VaultSeed::from(seed), "2025-01-01T00:00:00.000Z").ok());

  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(500, 40000);
  int killedMidWrite = 0;
  for (int round = 0; round < 25; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Rewrite every file again and again, each time with newer entries.
      VaultSync engine(std::make_shared<LocalFolderBackend>(root), "writer");
      for (int i = 0;; ++i) {
        char stamp[40];
        std::snprintf(stamp, sizeof stamp, "2025-02-01T00:00:%02d.%03dZ", i / 1000 % 60, i % 1000);
        VaultSnapshot next = seed;
        next.transactions = entries(kEntries, stamp);
        if (!engine.write(next, stamp).ok()) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ::kill(child, SIGKILL);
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
  // Most kills land inside a file's write (a temporary file was left); the leftovers are swept
  // by a later write once they are old.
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

}  // namespace
}  // namespace orvane
