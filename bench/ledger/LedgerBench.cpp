// Budget figures and the visible list on generated ledgers of 10 000 and 100 000 entries spread
// over ten years (120 cycles), one in fifty removed. ORVANE_BENCH_SMOKE=1 runs a 1 000-entry ledger only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>

#include "bench/support/GeneratedLedger.h"
#include "ledger/BudgetFigures.h"
#include "ledger/LedgerStore.h"
#include "platform/ManualEventLoop.h"

namespace orvane {
namespace {

const std::vector<Transaction>& ledgerOf(int count) {
  static std::map<int, std::vector<Transaction>> cache;
  auto it = cache.find(count);
  if (it == cache.end()) it = cache.emplace(count, bench::generateLedger(count, 120, 42, 50)).first;
  return it->second;
}

void BM_cycleFigures(benchmark::State& state) {
  const auto& ledger = ledgerOf(static_cast<int>(state.range(0)));
  const std::string cycle(ledger[ledger.size() / 2].cycle());
  const LedgerConfig config = defaultLedgerConfig();
  for (auto _ : state) benchmark::DoNotOptimize(cycleFigures(ledger, cycle, config));
}

void BM_listCycles(benchmark::State& state) {
  const auto& ledger = ledgerOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(listCycles(ledger));
}

class NullCache : public LedgerCacheSink {
  void saveLedger(LedgerData, std::function<void(Status)> done) override { done({}); }
};

// The store's visible list, recomputed after the entries were replaced.
void BM_visibleTransactions(benchmark::State& state) {
  ManualEventLoop loop;
  ManualClock clock;
  NullCache cache;
  LedgerStore store(loop, clock, cache, "bench");
  const auto& ledger = ledgerOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    store.setTransactions(ledger);
    state.ResumeTiming();
    benchmark::DoNotOptimize(store.visibleTransactions().size());
  }
}

void sizes(benchmark::internal::Benchmark* b) {
  if (std::getenv("ORVANE_BENCH_SMOKE")) {
    b->Arg(1000);
  } else {
    b->Arg(10000)->Arg(100000);
  }
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_cycleFigures)->Apply(sizes);
BENCHMARK(BM_listCycles)->Apply(sizes);
BENCHMARK(BM_visibleTransactions)->Apply(sizes);

}  // namespace
}  // namespace orvane
