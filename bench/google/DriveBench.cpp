// Drive vault against the fake Google service with a latency added to every answer (50 ms; none
// in smoke runs): the load of a whole vault (two listings, downloads in parallel), a sync that
// carries one change and a sync that carries none, each by a device that has synced before (its
// backend holds the texts it read). Request counts come from the fake's log.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "common/Json.h"
#include "google/GoogleDriveBackend.h"
#include "platform/SoupHttpClient.h"
#include "tests/google/FakeGoogle.h"
#include "vault/VaultSync.h"

namespace orvane {
namespace {

bool smoke() { return std::getenv("ORVANE_BENCH_SMOKE") != nullptr; }

class StaticAuth final : public DriveAuth {
 public:
  explicit StaticAuth(std::string token) : token_(std::move(token)) {}
  Result<std::string> getAccessToken() override { return token_; }

 private:
  std::string token_;
};

const char* const kMonths[] = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                               "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

// A Drive vault of `files` files: the five top-level files and files − 5 cycle files.
struct DriveVault {
  explicit DriveVault(int files) {
    folder = fake.addFolder("root", "Budget");
    auth = std::make_unique<StaticAuth>(fake.issueAccessToken());
    std::vector<Transaction> entries;
    for (int i = 0; i < files - 5; ++i) {
      const int year = 2015 + i / 12;
      const int month = i % 12 + 1;
      Json j = Json::object();
      j["id"] = "id-" + std::to_string(i);
      j["date"] = std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) + "-10";
      j["cycle"] = std::to_string(year) + " " + kMonths[month - 1];
      j["description"] = "Courses";
      j["montant"] = -12.5;
      j["panier"] = "Besoin";
      j["sousCategorie"] = "Courses";
      j["updatedAt"] = "2026-01-01T00:00:00.000Z";
      entries.push_back(Transaction::fromJson(j));
    }
    VaultSeed seed;
    seed.transactions = entries;
    auto created = VaultSync::create(backend(), "device-a", seed, "2026-01-01T00:00:00.000Z");
    if (!created.ok()) std::abort();
    fake.setLatencyMs(smoke() ? 0 : 50);
  }

  std::shared_ptr<StorageBackend> backend() {
    return std::make_shared<GoogleDriveBackend>(*auth, http, folder, fake.endpoints());
  }

  test::FakeGoogle fake;
  SoupHttpClient http;
  std::unique_ptr<StaticAuth> auth;
  std::string folder;
};

int vaultFiles() { return smoke() ? 10 : 120; }

void BM_LoadDriveVault(benchmark::State& state) {
  DriveVault vault(vaultFiles());
  size_t requests = 0;
  size_t files = 0;
  for (auto _ : state) {
    vault.fake.clearRequests();
    auto backend = vault.backend();
    auto loaded = backend->readAllFlat();
    if (!loaded.ok()) {
      state.SkipWithError(loaded.error().message.c_str());
      return;
    }
    files = loaded->size();
    requests = vault.fake.requests().size();
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["requests"] = static_cast<double>(requests);
}
BENCHMARK(BM_LoadDriveVault)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(smoke() ? 1 : 5);

void BM_NoChangeSyncDrive(benchmark::State& state) {
  DriveVault vault(vaultFiles());
  VaultSync engine(vault.backend(), "device-b");
  auto local = engine.load();
  if (!local.ok()) {
    state.SkipWithError(local.error().message.c_str());
    return;
  }
  size_t requests = 0;
  size_t downloads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vault.fake.clearRequests();
    state.ResumeTiming();
    bool wrote = true;
    auto synced = syncStep(engine, *local, "2026-12-15T10:00:01.000Z", &wrote);
    if (!synced.ok() || wrote) {
      state.SkipWithError(synced.ok() ? "a sync without change wrote" : synced.error().message.c_str());
      return;
    }
    requests = downloads = 0;
    for (const auto& r : vault.fake.requests()) {
      ++requests;
      if (r.param("alt") == "media") ++downloads;
    }
  }
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["downloads"] = static_cast<double>(downloads);
}
BENCHMARK(BM_NoChangeSyncDrive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(smoke() ? 1 : 5);

// One new entry, in the cycle of the vault's last entry (arg 0: the file exists and is replaced)
// or in a cycle the vault lacks (arg 1: the file is created).
void BM_OneChangeSyncDrive(benchmark::State& state) {
  DriveVault vault(vaultFiles());
  const bool newCycle = state.range(0) == 1;
  int added = 0;
  size_t reads = 0;
  size_t downloads = 0;
  size_t writes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VaultSync engine(vault.backend(), "device-b");
    auto local = engine.load();
    if (!local.ok()) {
      state.SkipWithError(local.error().message.c_str());
      return;
    }
    const Transaction& last = local->transactions.back();
    Json j = Json::object();
    j["id"] = "new-" + std::to_string(added++);
    const std::string year = std::to_string(2040 + added);
    j["date"] = newCycle ? year + "-01-15" : last.date();
    j["cycle"] = newCycle ? year + " janvier" : last.cycle();
    j["description"] = "Boulangerie";
    j["montant"] = -3.2;
    j["panier"] = "Besoin";
    j["sousCategorie"] = "Courses";
    j["updatedAt"] = "2026-12-15T10:00:00.000Z";
    local->transactions.push_back(Transaction::fromJson(j));
    vault.fake.clearRequests();
    state.ResumeTiming();
    bool wrote = false;
    const std::string now = "2026-12-15T10:00:0" + std::to_string(added % 10) + ".000Z";  // a new stamp each time
    auto synced = syncStep(engine, *local, now, &wrote);
    if (!synced.ok() || !wrote) {
      state.SkipWithError(synced.ok() ? "a sync with a change wrote nothing" : synced.error().message.c_str());
      return;
    }
    reads = downloads = writes = 0;
    for (const auto& r : vault.fake.requests()) {
      (r.method == "GET" ? reads : writes) += 1;
      if (r.param("alt") == "media") ++downloads;
    }
  }
  state.counters["get_requests"] = static_cast<double>(reads);
  state.counters["downloads"] = static_cast<double>(downloads);
  state.counters["write_requests"] = static_cast<double>(writes);
  state.counters["requests"] = static_cast<double>(reads + writes);
}
BENCHMARK(BM_OneChangeSyncDrive)
    ->ArgName("new_cycle")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(smoke() ? 1 : 5);

}  // namespace
}  // namespace orvane
