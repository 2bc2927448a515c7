// How long a change of the store takes to reach the page as events, with 100 000 entries in the
// ledger: the change itself (an entry added, one removed), then the loop turn that builds the
// `state` event and the shell's `view` event and writes them as the JSON text the bridge sends.
// The target is one frame (16 ms). ORVANE_BENCH_SMOKE=1 uses 2 000 entries.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/GeneratedLedger.h"
#include "common/JsonText.h"
#include "platform/ManualEventLoop.h"
#include "ui/ShellModel.h"
#include "ui/StoreCommands.h"
#include "ui/ViewHub.h"

namespace orvane {
namespace {

bool smoke() { return std::getenv("ORVANE_BENCH_SMOKE") != nullptr; }
const int kEntries = smoke() ? 2'000 : 100'000;

class NoCache final : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData, std::function<void(Status)> done) override { done({}); }
};

// The bridge's side of an event: the payload written as JSON text.
class TextSink final : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override {
    bytes += name.size() + toCompactJson(payload).size();
    ++events;
  }
  size_t bytes = 0;
  int events = 0;
};

struct Page {
  explicit Page(int entries) {
    store.setTransactions(bench::generateLedger(entries, 120, 7));
    store.setReady(true);
    store.setBound(true);
    hub.add("shell", shell);
    hub.install(table);
    table.dispatch("view_open", Json{{"screen", "shell"}}, [](Result<Json>) {});
    loop.runPosted();
  }
  ManualEventLoop loop;
  ManualClock clock{1'741'000'000'000};
  NoCache cache;
  LedgerStore store{loop, clock, cache, "bench"};
  TextSink sink;
  StateEventForwarder forwarder{store, sink};
  ShellModel shell{store, loop, nullptr, ShellActions{}};
  ViewHub hub{loop, sink};
  CommandTable table;
};

void BM_AddToEvents(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  Transaction entry = bench::generateLedger(1, 1, 3).front();
  for (auto _ : state) {
    page.store.add(entry);
    page.loop.runPosted();  // the turn that sends `state` and the shell's `view`
  }
  state.counters["events"] = page.sink.events;
}
BENCHMARK(BM_AddToEvents)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_RemoveToEvents(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  const auto& all = page.store.transactions();
  std::vector<std::string> ids;
  for (size_t i = 0; i < 40 && i < all.size(); ++i) ids.emplace_back(all[i * 7 % all.size()].id());
  size_t next = 0;
  for (auto _ : state) {
    page.store.remove(ids[next++ % ids.size()]);
    page.loop.runPosted();
  }
}
BENCHMARK(BM_RemoveToEvents)->Arg(kEntries)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_EventsOnly(benchmark::State& state) {
  // The loop turn alone: a flag of the store changes (as a sync's end does) with the full ledger.
  Page page(static_cast<int>(state.range(0)));
  bool syncing = false;
  for (auto _ : state) {
    page.store.setSyncing(syncing = !syncing);
    page.loop.runPosted();
  }
}
BENCHMARK(BM_EventsOnly)->Arg(kEntries)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane
