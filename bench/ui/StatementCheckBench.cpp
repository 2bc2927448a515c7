// The statement check tab, model side: from a picked file to the view of the columns step, a
// change of column or mode, the start of the check, and one resolution, each until the next view
// is built. The worker that reads the file runs on the calling thread (ManualEventLoop), so the
// figures are the work itself, without the hop between threads or the page's paint.
// ORVANE_BENCH_SMOKE=1 keeps every input small (the smoke test).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BankLabels.h"
#include "bench/support/GeneratedLedger.h"
#include "ledger/LedgerStore.h"
#include "platform/Clock.h"
#include "platform/ManualEventLoop.h"
#include "statements/StatementCsv.h"
#include "ui/StatementCheckModel.h"

namespace orvane {
namespace {

bool smoke() {
  const char* v = std::getenv("ORVANE_BENCH_SMOKE");
  return v != nullptr && std::string(v) == "1";
}

class NullCache final : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData, std::function<void(Status)> done) override {
    if (done) done(Status::success());
  }
};

class NoPicker final : public FilePicker {
 public:
  void pickFile(const std::string&, const FileFilter&, std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
};

// A bank export of `rows` rows (about 70 bytes each) in a debit / credit layout:
// date;label;debit;credit;balance, dates over one month.
std::string statementFile(std::size_t rows, const std::string& name) {
  std::mt19937 rng(7);
  std::string text = "Date opération;Libellé;Débit;Crédit;Solde\n";
  text.reserve(rows * 72 + 64);
  char buf[200];
  for (std::size_t i = 0; i < rows; ++i) {
    const auto cents = static_cast<unsigned>(rng() % 90000 + 1);
    const bool out = rng() % 5 != 0;
    char amount[32];
    std::snprintf(amount, sizeof amount, "%u,%02u", cents / 100, cents % 100);
    std::snprintf(buf, sizeof buf, "%02u/01/2025;%s %06u;%s;%s;12 345,67\n", static_cast<unsigned>(rng() % 28 + 1),
                  bench::bankLabels()[rng() % bench::bankLabels().size()].c_str(),
                  static_cast<unsigned>(rng() % 1000000), out ? amount : "", out ? "" : amount);
    text += buf;
  }
  const auto path = std::filesystem::temp_directory_path() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

struct Fixture {
  ManualClock clock{1738404000000};
  ManualEventLoop loop;
  NullCache cache;
  LedgerStore store{loop, clock, cache, "device"};
  NoPicker picker;
  StatementCheckModel model{store, picker};

  void load(const std::string& path) {
    model.loadFile(path);
    loop.runUntilIdle();
  }
};

// From the picked file to the view of the columns step: read, decode, parse, detect, lines, view.
void BM_PickToColumnsView(benchmark::State& state) {
  const std::string path = statementFile(static_cast<std::size_t>(state.range(0)), "orvane-bench-pick.csv");
  Fixture f;
  f.model.opened();
  for (auto _ : state) {
    f.load(path);
    benchmark::DoNotOptimize(f.model.view());
    state.PauseTiming();
    if (f.model.lines().rows.empty()) state.SkipWithError("no line read");
    f.model.change();
    state.ResumeTiming();
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove(path);
}

// A column or the mode changed on a loaded statement, until the new view is built.
void BM_ChangeColumnOrMode(benchmark::State& state) {
  const std::string path = statementFile(static_cast<std::size_t>(state.range(0)), "orvane-bench-change.csv");
  Fixture f;
  f.model.opened();
  f.load(path);
  const bool mode = state.range(1) == 1;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (mode) {
      (void)f.model.setMode(flip ? "single" : "debitCredit");
    } else {
      (void)f.model.setColumn("debit", flip ? 4 : 2);  // the balance column, then back
    }
    benchmark::DoNotOptimize(f.model.view());
  }
  std::filesystem::remove(path);
}

// "Lancer le contrôle": `n` lines against `n` entries of the same month, until the view of the
// first finding is built. Half the lines have a matching entry.
void BM_StartCheck(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string path = statementFile(n, "orvane-bench-start.csv");
  Fixture f;
  f.model.opened();
  f.load(path);
  std::vector<Transaction> ledger = bench::generateLedger(static_cast<int>(n), 1, 11);
  using F = Transaction::Field;
  const std::vector<StatementLine> lines = f.model.lines().rows;
  for (std::size_t i = 0; i < ledger.size(); ++i) {
    // Every other entry copies a statement line (same day and amount); the rest fall in the month.
    if (i % 2 == 0 && i < lines.size()) {
      ledger[i].setText(F::Date, lines[i].date);
      ledger[i].setMontant(lines[i].montant);
    } else {
      char date[16];
      std::snprintf(date, sizeof date, "2025-01-%02zu", i % 28 + 1);
      ledger[i].setText(F::Date, date);
    }
  }
  f.store.setTransactions(ledger);
  std::size_t pending = 0;
  // The range step builds the lines on a worker while a person looks at it: they are ready.
  f.model.next();
  f.loop.runUntilIdle();
  for (auto _ : state) {
    f.model.start();
    benchmark::DoNotOptimize(f.model.view());
    state.PauseTiming();
    pending = f.store.pendingReconcile().size();
    if (f.model.shownStep() != 3 || pending == 0) state.SkipWithError("the check did not run");
    // Back to the range step of the same statement, with no finding kept.
    f.store.setReconcileItems({});
    f.model.closed();
    f.loop.advance(StatementCheckModel::kResetDelay.count());
    f.model.opened();
    f.load(path);
    f.model.next();
    f.loop.runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["findings"] = static_cast<double>(pending);
  std::filesystem::remove(path);
}

// One resolution of the current finding with `n` lines checked against `n` entries, until the
// view of the next finding is built. range(1): 0 "ignore", 1 "create", 2 "keep".
void BM_Resolve(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string path = statementFile(n, "orvane-bench-resolve.csv");
  Fixture f;
  f.model.opened();
  f.load(path);
  f.store.setTransactions(bench::generateLedger(static_cast<int>(n), 1, 13));
  // Dates of the generated ledger lie in January 2005: widen the range to take every entry in.
  f.model.next();
  (void)f.model.setRange(std::string("2005-01-01"), std::string("2025-12-31"));
  f.model.start();
  const std::vector<ReconcileItem> all = f.store.reconcileItems();
  const char* action = state.range(1) == 1 ? "create" : state.range(1) == 2 ? "keep" : "ignore";
  const std::string wanted = state.range(1) == 1 ? "missing-app" : state.range(1) == 2 ? "missing-bank" : "";
  // Keep the kind the action works on first, so that each resolution does its real work.
  std::vector<ReconcileItem> ordered;
  for (const auto& i : all)
    if (wanted.empty() || i.type() == wanted) ordered.push_back(i);
  for (const auto& i : all)
    if (!wanted.empty() && i.type() != wanted) ordered.push_back(i);
  f.store.setReconcileItems(ordered);
  std::size_t done = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (++done > 1000) {  // keep the list's size: start again from the full list
      f.store.setReconcileItems(ordered);
      done = 0;
    }
    const std::string id = f.model.view()["check"]["item"]["id"].get<std::string>();
    state.ResumeTiming();
    (void)f.model.resolve(id, action);
    benchmark::DoNotOptimize(f.model.view());
  }
  state.counters["findings"] = static_cast<double>(ordered.size());
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orvane

BENCHMARK(orvane::BM_PickToColumnsView)->Arg(orvane::smoke() ? 1000 : 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(orvane::BM_ChangeColumnOrMode)
    ->Args({orvane::smoke() ? 1000 : 100000, 0})
    ->Args({orvane::smoke() ? 1000 : 100000, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(orvane::BM_StartCheck)->Arg(orvane::smoke() ? 500 : 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(orvane::BM_Resolve)
    ->Args({orvane::smoke() ? 500 : 10000, 0})
    ->Args({orvane::smoke() ? 500 : 10000, 1})
    ->Args({orvane::smoke() ? 500 : 10000, 2})
    ->Unit(benchmark::kMillisecond);
