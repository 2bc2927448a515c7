// The vault on the local disk: load, same-content test, syncs with and without a change, merge of
// two snapshots, the device cache, and the floors (reading the same files into memory; writing
// the same bytes with the same durability in a plain loop). Generated vaults of 10 000 entries
// over 120 cycles and 100 000 entries over 240 cycles; ORVANE_BENCH_SMOKE=1 uses 200 over 12.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "bench/support/GeneratedLedger.h"
#include "platform/ManualEventLoop.h"
#include "platform/SqliteDeviceStore.h"
#include "vault/DeviceCache.h"
#include "vault/LocalFolderBackend.h"
#include "vault/Merge.h"
#include "vault/ReadThreads.h"
#include "vault/VaultFormat.h"
#include "vault/VaultSync.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using F = Transaction::Field;

bool smoke() { return std::getenv("ORVANE_BENCH_SMOKE") != nullptr; }

struct Size {
  int entries;
  int cycles;
};

Size sizeOf(std::int64_t arg) {
  if (smoke()) return {200, 12};
  return arg == 0 ? Size{10000, 120} : Size{100000, 240};
}

std::vector<Transaction> generate(Size size, unsigned seed) {
  return bench::generateLedger(size.entries, size.cycles, seed);
}

// A vault written once per size into a temporary folder that lives for the whole run.
struct Fixture {
  fs::path root;
  VaultSnapshot snapshot;
  VaultFiles files;

  explicit Fixture(Size size) {
    std::string pattern = (fs::temp_directory_path() / "orvane-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    snapshot = newVaultSnapshot(LedgerData{1, generate(size, 7), defaultLedgerConfig(), {}}, "bench",
                                "2026-01-01T00:00:00.000Z");
    files = toVaultFiles(snapshot);
    auto backend = std::make_shared<LocalFolderBackend>((root / "vault").string());
    if (!VaultSync::create(backend, "bench", VaultSeed::from(snapshot), "2026-01-01T00:00:00.000Z").ok()) std::abort();
    snapshot = *VaultSync(backend, "bench").load();
    // A vault between syncs was written more than a moment ago: its files' stamps then vouch for
    // them (a file changed in the last two seconds is read again).
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string vault() const { return (root / "vault").string(); }
};

Fixture& fixture(std::int64_t arg) {
  static std::map<std::int64_t, std::unique_ptr<Fixture>> all;
  auto& f = all[arg];
  if (!f) f = std::make_unique<Fixture>(sizeOf(arg));
  return *f;
}

std::int64_t vaultBytes(const Fixture& f) {
  std::int64_t bytes = 0;
  for (const auto& [path, text] : f.files) bytes += static_cast<std::int64_t>(text.size());
  return bytes;
}

// A load by an engine that has loaded before: the cycle files whose text is unchanged are not
// parsed again.
void BM_load(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  VaultSync engine(std::make_shared<LocalFolderBackend>(f.vault()), "bench");
  for (auto _ : state) benchmark::DoNotOptimize(engine.load());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.snapshot.transactions.size()));
  state.SetBytesProcessed(state.iterations() * vaultBytes(f));
}

// The vault's files dropped from the page cache (their pages are clean: the kernel lets them go), so
// that the next read comes from the disk, as the first one after the machine starts.
void evictVault(const Fixture& f) {
  for (const auto& [path, text] : f.files) {
    const int fd = ::open((f.vault() + "/" + path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// The first load of a vault (a new engine each time, as at start-up): every file read and parsed,
// on the threads the second argument allows (0: the machine's cores, at most four; 1: the calling
// thread alone). With `fromDisk`, the files are first dropped from the page cache (untimed).
void loadCold(benchmark::State& state, bool fromDisk) {
  Fixture& f = fixture(state.range(0));
  setCycleFileReadThreads(static_cast<unsigned>(state.range(1)));
  for (auto _ : state) {
    if (fromDisk) {
      state.PauseTiming();
      evictVault(f);
      state.ResumeTiming();
    }
    auto engine = std::make_unique<VaultSync>(std::make_shared<LocalFolderBackend>(f.vault()), "bench");
    std::optional<Result<VaultSnapshot>> loaded(engine->load());
    benchmark::DoNotOptimize(loaded);
    // Freeing the vault is no part of its load (an app keeps what it loaded): untimed.
    state.PauseTiming();
    loaded.reset();
    engine.reset();
    state.ResumeTiming();
  }
  setCycleFileReadThreads(0);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f.snapshot.transactions.size()));
  state.SetBytesProcessed(state.iterations() * vaultBytes(f));
}

void BM_loadCold(benchmark::State& state) { loadCold(state, false); }
void BM_loadUncached(benchmark::State& state) { loadCold(state, true); }

// Each file's bytes read into a text of its own, and nothing more; with `fromDisk`, as loadCold.
void readFloor(benchmark::State& state, bool fromDisk) {
  Fixture& f = fixture(state.range(0));
  std::vector<std::string> paths;
  for (const auto& [path, text] : f.files) paths.push_back(f.vault() + "/" + path);
  std::string buf;
  for (auto _ : state) {
    if (fromDisk) {
      state.PauseTiming();
      evictVault(f);
      state.ResumeTiming();
    }
    size_t total = 0;
    for (const std::string& p : paths) {
      const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
      buf.resize(1 << 20);
      ssize_t n;
      std::string text;
      while ((n = ::read(fd, buf.data(), buf.size())) > 0) text.append(buf.data(), static_cast<size_t>(n));
      ::close(fd);
      total += text.size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * vaultBytes(f));
}

void BM_readFloor(benchmark::State& state) { readFloor(state, false); }
void BM_readFloorUncached(benchmark::State& state) { readFloor(state, true); }

// The load's time in a process of its own (vault_load_once, beside this program), in milliseconds;
// a negative figure when it could not be had.
double loadInNewProcess(const Fixture& f, std::int64_t threads) {
  static const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "vault_load_once").string();
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const std::string vault = f.vault();
  const std::string count = std::to_string(threads);
  char* const argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(vault.c_str()),
                        const_cast<char*>(count.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buf[256];
  ssize_t n;
  while (spawned == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::strtod(text.c_str(), nullptr);
}

// A cold load as at a start: a new process each time, in which every page the load touches is new
// (BM_loadCold's process reuses the memory its earlier loads freed). Timed inside that process.
void BM_loadNewProcess(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  for (auto _ : state) {
    const double ms = loadInNewProcess(f, state.range(1));
    if (ms < 0) {
      state.SkipWithError("vault_load_once failed");
      break;
    }
    state.SetIterationTime(ms / 1000);
  }
  state.SetBytesProcessed(state.iterations() * vaultBytes(f));
}

void BM_sameVaultContent(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  const VaultSnapshot other = f.snapshot;
  for (auto _ : state) benchmark::DoNotOptimize(sameVaultContent(f.snapshot, other));
}

void BM_syncNoChange(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  VaultSync engine(std::make_shared<LocalFolderBackend>(f.vault()), "bench");
  bool wrote = false;
  for (auto _ : state) {
    benchmark::DoNotOptimize(syncStep(engine, f.snapshot, "2026-02-01T00:00:00.000Z", &wrote));
    if (wrote) state.SkipWithError("a sync without change wrote");
  }
}

void BM_syncOneChange(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  VaultSync engine(std::make_shared<LocalFolderBackend>(f.vault()), "bench");
  // The device's state as the app holds it: what this engine loaded (the same records).
  VaultSnapshot local = *engine.load();
  static std::int64_t ms = 1800000000000;  // across runs: every iteration is newer than the vault
  bool wrote = false;
  for (auto _ : state) {
    local.transactions[0].setText(F::UpdatedAt, isoFromMillis(ms += 1000));
    // The device hands its state to the sync and holds the result as its new state, as the app does.
    Result<VaultSnapshot> synced = syncStep(engine, std::move(local), "2026-02-01T00:00:00.000Z", &wrote);
    if (!synced.ok() || !wrote) {
      state.SkipWithError("a sync with a change failed or wrote nothing");
      break;
    }
    local = std::move(*synced);
  }
}

// Every file of the vault with the same durability as the backend, in a plain loop: what a whole
// rewrite writes at least.
void BM_writeFloor(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  const fs::path dir = f.root / "floor";
  fs::create_directories(dir / "cycles");
  for (auto _ : state) {
    for (const auto& [path, text] : f.files) {
      const std::string target = (dir / path).string();
      const std::string temp = (dir / path).parent_path().string() + "/.tmp";
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write");
      ::fsync(fd);
      ::close(fd);
      ::rename(temp.c_str(), target.c_str());
      const int dirFd = ::open((dir / path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
}

// What a one-change sync must write at least: one cycle file and meta.json, with the same
// durability as the backend (temporary file, fsync, rename, fsync of the folder).
void BM_writeOneChangeFloor(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  const fs::path dir = f.root / "floor-one";
  fs::create_directories(dir / "cycles");
  // The cycle file of the entry that BM_syncOneChange edits, and meta.json.
  const std::string editedId = "\"" + std::string(f.snapshot.transactions[0].id()) + "\"";
  std::vector<const VaultFiles::Entry*> two;
  for (const auto& file : f.files) {
    if (file.first == "meta.json" ||
        (file.first.starts_with("cycles/") && file.second.find(editedId) != std::string::npos))
      two.push_back(&file);
  }
  if (two.size() != 2) std::abort();
  for (auto _ : state) {
    for (const VaultFiles::Entry* file : two) {
      const std::string target = (dir / file->first).string();
      const std::string temp = (dir / file->first).parent_path().string() + "/.tmp";
      const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (::write(fd, file->second.data(), file->second.size()) != static_cast<ssize_t>(file->second.size()))
        state.SkipWithError("write");
      ::fsync(fd);
      ::close(fd);
      ::rename(temp.c_str(), target.c_str());
      const int dirFd = ::open((dir / file->first).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::fsync(dirFd);
      ::close(dirFd);
    }
  }
}

void BM_mergeSnapshots(benchmark::State& state) {
  const Size size = smoke() ? Size{200, 12} : Size{10000, 120};
  VaultSnapshot local =
      newVaultSnapshot(LedgerData{1, generate(size, 1), defaultLedgerConfig(), {}}, "a", "2026-01-01T00:00:00.000Z");
  VaultSnapshot vault = local;
  // Half the entries shared (a tenth of those newer in the vault), half new on each side.
  std::vector<Transaction> others = generate(size, 2);
  for (size_t i = 0; i < vault.transactions.size(); ++i) {
    if (i % 2 == 1) vault.transactions[i] = others[i];
    if (i % 20 == 0) vault.transactions[i].setText(F::UpdatedAt, "2027-01-01T00:00:00.000Z");
  }
  for (auto _ : state) benchmark::DoNotOptimize(mergeSnapshots(local, vault));
}

void BM_deviceCacheSave(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  auto database = openTarnixDatabase((f.root / "device").string());
  ManualEventLoop loop;
  DeviceCache cache(loop, *database);
  const LedgerData data{1, f.snapshot.transactions, defaultLedgerConfig(), {}};
  for (auto _ : state) {
    if (!cache.saveBlocking(data).ok()) state.SkipWithError("save failed");
  }
}

void BM_deviceCacheLoad(benchmark::State& state) {
  Fixture& f = fixture(state.range(0));
  auto database = openTarnixDatabase((f.root / "device").string());
  ManualEventLoop loop;
  DeviceCache cache(loop, *database);
  if (!cache.saveBlocking(LedgerData{1, f.snapshot.transactions, defaultLedgerConfig(), {}}).ok()) std::abort();
  for (auto _ : state) benchmark::DoNotOptimize(cache.loadBlocking());
}

// The loads' arguments: the vault's size, and the threads (0: the machine's cores; 1: one).
void loadArgs(benchmark::internal::Benchmark* b) {
  b->Args({0, 0});
  if (!smoke()) b->Args({1, 0})->Args({1, 1});
  b->Unit(benchmark::kMillisecond);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(0);
  if (!smoke()) b->Arg(1);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_readFloor)->Apply(sizes);
BENCHMARK(BM_load)->Apply(sizes);
BENCHMARK(BM_loadCold)->Apply(loadArgs);
BENCHMARK(BM_loadNewProcess)->UseManualTime()->Apply(loadArgs);
BENCHMARK(BM_readFloorUncached)->Apply(sizes);
BENCHMARK(BM_loadUncached)->Apply(loadArgs);
BENCHMARK(BM_sameVaultContent)->Apply(sizes);
BENCHMARK(BM_syncNoChange)->Apply(sizes);
BENCHMARK(BM_writeFloor)->Apply(sizes);
BENCHMARK(BM_syncOneChange)->Apply(sizes);
BENCHMARK(BM_writeOneChangeFloor)->Apply(sizes);
BENCHMARK(BM_mergeSnapshots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_deviceCacheSave)->Apply(sizes);
BENCHMARK(BM_deviceCacheLoad)->Apply(sizes);

}  // namespace
}  // namespace orvane
