// The host's share of the ledger tabs' speed with 100 000 entries: each figure is the work of the
// view model plus the view written as the JSON text the bridge sends, for
//  - opening the history (sorting the whole list, the first window of rows), and opening it again
//    after an entry was added (the orders and search texts patched, not made again);
//  - switching the sort key (the other order computed once per change of the entries);
//  - a search keystroke (search texts built once per change of the entries, then a scan);
//  - the dashboard of the newest cycle, after a change of the entries and opened again unchanged;
//  - adding an entry through the form until the dashboard's view holds it.
// ORVANE_BENCH_SMOKE=1 uses 2 000 entries.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/support/GeneratedLedger.h"
#include "common/JsonText.h"
#include "platform/ManualEventLoop.h"
#include "platform/SqliteDeviceStore.h"
#include "ui/DashboardModel.h"
#include "ui/EntryFormModel.h"
#include "ui/HistoryModel.h"
#include "vault/DeviceCache.h"

namespace orvane {
namespace {

bool smoke() { return std::getenv("ORVANE_BENCH_SMOKE") != nullptr; }
const int kEntries = smoke() ? 2'000 : 100'000;

class NoFolders final : public FolderPicker {
 public:
  void pickFolder(const std::string&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};
class NoFiles final : public FilePicker {
 public:
  void pickFile(const std::string&, const FileFilter&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};
class NoDownloads final : public Downloads {
 public:
  Result<std::string> save(const std::string&, const std::string&, const std::string&) override {
    return std::string();
  }
};

struct Screens {
  Screens() {
    dir = std::filesystem::temp_directory_path() / ("orvane-bench-" + newId());
    std::filesystem::create_directories(dir);
    database = openTarnixDatabase(dir.string());
    cache = std::make_unique<DeviceCache>(loop, *database);
    store = std::make_unique<LedgerStore>(loop, clock, *cache, "bench");
    binding = std::make_unique<VaultBinding>(*store, *cache, *database, nullptr, folders);
    history = std::make_unique<HistoryModel>(*store, *binding, downloads, files);
    dashboard = std::make_unique<DashboardModel>(*store);
    form = std::make_unique<EntryFormModel>(*store);
    ledger = bench::generateLedger(kEntries, 120, 11);
    other = bench::generateLedger(kEntries, 120, 12);
    store->setTransactions(ledger);
  }
  // Replaces every entry (by records shared with none before): nothing computed for the old list
  // serves.
  void replaceAll() {
    flip = !flip;
    store->setTransactions(flip ? other : ledger);
  }
  ~Screens() {
    form.reset();
    dashboard.reset();
    history.reset();
    binding.reset();
    store.reset();
    cache.reset();
    database.reset();
    std::filesystem::remove_all(dir);
  }
  size_t send(const ScreenModel& model) { return toCompactJson(model.view()).size(); }

  std::filesystem::path dir;
  ManualEventLoop loop;
  ManualClock clock{1'741'003'200'000};
  std::unique_ptr<DeviceDatabase> database;
  std::unique_ptr<DeviceCache> cache;
  std::unique_ptr<LedgerStore> store;
  NoFolders folders;
  NoFiles files;
  NoDownloads downloads;
  std::unique_ptr<VaultBinding> binding;
  std::unique_ptr<HistoryModel> history;
  std::unique_ptr<DashboardModel> dashboard;
  std::unique_ptr<EntryFormModel> form;
  std::vector<Transaction> ledger, other;
  bool flip = false;
};

void BM_HistoryOpen(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    state.PauseTiming();
    s.replaceAll();  // a fresh list: no order computed yet
    state.ResumeTiming();
    s.history->opened();
    benchmark::DoNotOptimize(s.send(*s.history));
  }
}
BENCHMARK(BM_HistoryOpen)->Unit(benchmark::kMillisecond);

void BM_HistoryOpenAfterAdd(benchmark::State& state) {
  Screens s;
  s.history->opened();
  (void)s.history->sort("montant");
  s.send(*s.history);
  (void)s.history->sort("date");
  s.send(*s.history);
  s.loop.runUntilIdle();  // the search texts
  Transaction entry = s.ledger.front();
  for (auto _ : state) {
    s.history->closed();
    s.store->add(entry);
    s.history->opened();
    benchmark::DoNotOptimize(s.send(*s.history));
  }
}
BENCHMARK(BM_HistoryOpenAfterAdd)->Unit(benchmark::kMillisecond);

void BM_HistorySortSwitch(benchmark::State& state) {
  Screens s;
  s.history->opened();
  s.send(*s.history);
  for (auto _ : state) {
    (void)s.history->sort("montant");  // date ↔ montant, each computed once
    (void)s.history->sort("date");
    benchmark::DoNotOptimize(s.send(*s.history));
  }
}
BENCHMARK(BM_HistorySortSwitch)->Unit(benchmark::kMillisecond);

void BM_HistoryFirstSortByAmount(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    state.PauseTiming();
    s.replaceAll();
    s.history->opened();
    s.send(*s.history);
    state.ResumeTiming();
    (void)s.history->sort("montant");
    benchmark::DoNotOptimize(s.send(*s.history));
  }
}
BENCHMARK(BM_HistoryFirstSortByAmount)->Unit(benchmark::kMillisecond);

void BM_HistorySearchFirstKeystroke(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    state.PauseTiming();
    s.replaceAll();  // search texts built again
    s.history->opened();
    s.send(*s.history);
    state.ResumeTiming();
    s.history->search("o");
    benchmark::DoNotOptimize(s.send(*s.history));
  }
}
BENCHMARK(BM_HistorySearchFirstKeystroke)->Unit(benchmark::kMillisecond);

void BM_HistorySearchKeystroke(benchmark::State& state) {
  Screens s;
  s.history->opened();
  s.history->search("op");
  s.send(*s.history);
  int i = 0;
  for (auto _ : state) {
    s.history->search(++i % 2 ? "opé 12" : "opé 123");
    benchmark::DoNotOptimize(s.send(*s.history));
  }
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_DashboardNewestCycle(benchmark::State& state) {
  Screens s;
  s.dashboard->opened();
  for (auto _ : state) {
    state.PauseTiming();
    s.replaceAll();
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.send(*s.dashboard));
  }
}
BENCHMARK(BM_DashboardNewestCycle)->Unit(benchmark::kMillisecond);

void BM_DashboardOpenedAgain(benchmark::State& state) {
  Screens s;
  for (auto _ : state) {
    s.dashboard->closed();
    s.dashboard->opened();
    benchmark::DoNotOptimize(s.send(*s.dashboard));
  }
}
BENCHMARK(BM_DashboardOpenedAgain)->Unit(benchmark::kMillisecond);

void BM_AddThroughFormToDashboard(benchmark::State& state) {
  Screens s;
  s.form->opened();
  s.dashboard->opened();
  for (auto _ : state) {
    (void)s.form->setField("description", "Café");
    (void)s.form->setField("amount", "2.5");
    if (!s.form->submit()) state.SkipWithError("not saved");
    benchmark::DoNotOptimize(s.send(*s.dashboard));
    state.PauseTiming();
    s.loop.advance(2000);  // the change step and the saved mark
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddThroughFormToDashboard)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane
