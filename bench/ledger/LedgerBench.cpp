// Budget figures and the visible list on generated ledgers of 10 000 and 100 000 entries spread
// over ten years (120 cycles). ORVANE_BENCH_SMOKE=1 runs a 1 000-entry ledger only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "ledger/BudgetFigures.h"
#include "ledger/Categories.h"
#include "ledger/Cycle.h"
#include "ledger/LedgerStore.h"
#include "ledger/Time.h"
#include "platform/ManualEventLoop.h"

namespace orvane {
namespace {

using F = Transaction::Field;

std::vector<Transaction> generateLedger(int count) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> day(0, 3649);
  std::uniform_real_distribution<double> amount(1, 300);
  const auto& cats = categories();
  std::vector<Transaction> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::int64_t ms = (1420070400LL + static_cast<std::int64_t>(day(rng)) * 86400) * 1000;  // from 2015
    const std::string date = isoFromMillis(ms).substr(0, 10);
    const Category& cat = cats[static_cast<size_t>(i % 6)];
    Transaction t;
    t.setText(F::Id, newId());
    t.setText(F::Date, date);
    t.setText(F::Cycle, cycleLabel(date));
    t.setText(F::Description, "Opération " + std::to_string(i));
    t.setMontant(cat.name == kRevenus ? amount(rng) * 10 : -amount(rng));
    t.setText(F::Panier, std::string(cat.name));
    t.setText(F::SousCategorie, std::string(cat.suggestions[static_cast<size_t>(i) % cat.suggestions.size()]));
    t.setText(F::UpdatedAt, isoFromMillis(ms));
    if (i % 50 == 0) t.setText(F::DeletedAt, isoFromMillis(ms + 1000));
    out.push_back(std::move(t));
  }
  return out;
}

const std::vector<Transaction>& ledgerOf(int count) {
  static std::map<int, std::vector<Transaction>> cache;
  auto it = cache.find(count);
  if (it == cache.end()) it = cache.emplace(count, generateLedger(count)).first;
  return it->second;
}

void BM_cycleFigures(benchmark::State& state) {
  const auto& ledger = ledgerOf(static_cast<int>(state.range(0)));
  const std::string cycle = ledger[ledger.size() / 2].cycle();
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
