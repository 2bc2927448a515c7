// Benchmarks of the statement reader, the matching and the history index on generated
// statements and ledgers. ORVANE_BENCH_SMOKE=1 keeps every input small (the smoke test).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BankLabels.h"
#include "bench/support/GeneratedStatement.h"
#include "statements/Categorize.h"
#include "statements/Reconcile.h"
#include "statements/StatementCsv.h"

namespace orvane {
namespace {

bool smoke() {
  const char* v = std::getenv("ORVANE_BENCH_SMOKE");
  return v != nullptr && std::string(v) == "1";
}

const std::vector<std::string>& kLabels = bench::bankLabels();

std::string day(int n) {  // n in 0..29 -> a January day
  char buf[16];
  std::snprintf(buf, sizeof buf, "2025-01-%02d", 1 + n % 30);
  return buf;
}

using bench::statementText;

void BM_ReadStatement(benchmark::State& state) {
  const std::string text = statementText(static_cast<std::size_t>(state.range(0)));
  std::size_t lines = 0;
  for (auto _ : state) {
    const ParsedCsv parsed = parseCsv(text);
    const auto mapping = detectColumns(parsed.headers, parsed.rows);
    if (!mapping) {
      state.SkipWithError("no columns detected");
      return;
    }
    const StatementReadResult read = toStatementLines(parsed, *mapping);
    lines = read.rows.size();
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_DecodeStatementBytes(benchmark::State& state) {
  const std::string text = statementText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(decodeStatementBytes(std::move(copy)));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A memory figure of /proc/self/status in bytes ("VmHWM:" the peak resident size, which writing
// 5 to /proc/self/clear_refs resets; "VmRSS:" the current one); -1 when unreadable.
long procStatusBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      long kb = 0;
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return -1;
}

// Memory of one parse: the bytes the parsed table holds, and the growth of the peak resident
// memory while parsing, both against the size of the file.
void BM_ParseMemory(benchmark::State& state) {
  const std::string text = statementText(static_cast<std::size_t>(state.range(0)));
  double held = 0, peakGrowth = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = procStatusBytes("VmRSS:");
    const ParsedCsv parsed = parseCsv(text);
    const long peak = procStatusBytes("VmHWM:");
    held = static_cast<double>(parsed.rows.memoryBytes());
    for (const auto& h : parsed.headers) held += static_cast<double>(sizeof h + h.capacity());
    peakGrowth = static_cast<double>(peak - before);
    benchmark::DoNotOptimize(parsed.rows.size());
  }
  const double file = static_cast<double>(text.size());
  state.counters["file_MB"] = file / 1e6;
  state.counters["held_MB"] = held / 1e6;
  state.counters["held_x_file"] = held / file;
  state.counters["peak_rss_growth_MB"] = peakGrowth / 1e6;
  // The file's own text stays in memory beside the table, as when a screen keeps both.
  state.counters["with_text_x_file"] = (held + file) / file;
}

struct MatchInput {
  std::vector<StatementLine> lines;
  std::vector<Transaction> entries;
};

// A month's ledger and its statement: most lines copy an entry (a day or two apart), some with a
// changed amount, some new; some entries have no line.
MatchInput matchInput(std::size_t n) {
  std::mt19937 rng(7);
  MatchInput in;
  for (std::size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(rng() % 30);
    const double montant = -static_cast<double>(rng() % 20000) / 100.0 - 0.01;
    const std::string& label = kLabels[rng() % kLabels.size()];
    Transaction t;
    t.setText(Transaction::Field::Id, "id-" + std::to_string(i));
    t.setText(Transaction::Field::Date, day(d));
    t.setText(Transaction::Field::Description, label);
    t.setMontant(montant);
    in.entries.push_back(t);
    const unsigned kind = rng() % 10;
    if (kind == 9) continue;  // an entry without a line
    const int lineDay = std::min(29, std::max(0, d + static_cast<int>(rng() % 5) - 2));
    const double lineAmount = kind == 8 ? montant * 1.1 : montant;
    in.lines.push_back(StatementLine{day(lineDay), lineAmount, label, statementHash(day(lineDay), lineAmount, label)});
    if (kind == 7) {  // a line without an entry
      const double extra = -static_cast<double>(rng() % 5000) / 100.0 - 0.01;
      in.lines.push_back(StatementLine{day(d), extra, "NOUVEAU", statementHash(day(d), extra, "NOUVEAU")});
    }
  }
  in.lines.resize(std::min(in.lines.size(), n));
  return in;
}

void BM_MatchStatement(benchmark::State& state) {
  const MatchInput in = matchInput(static_cast<std::size_t>(state.range(0)));
  const DateRange range{"2025-01-01", "2025-01-31"};
  std::size_t items = 0;
  for (auto _ : state) {
    items = matchStatement(in.lines, in.entries, range, "2025-02-01T00:00:00.000Z").size();
    benchmark::DoNotOptimize(items);
  }
  state.counters["lines"] = static_cast<double>(in.lines.size());
  state.counters["entries"] = static_cast<double>(in.entries.size());
  state.counters["items"] = static_cast<double>(items);
}

void BM_BuildHistoryIndex(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(3);
  const std::vector<std::string> paniers = {"Besoin", "Envie", "Développement", "Épargne", "Revenus"};
  std::vector<Transaction> entries;
  for (std::size_t i = 0; i < n; ++i) {
    Transaction t;
    t.setText(Transaction::Field::Id, "id-" + std::to_string(i));
    t.setText(Transaction::Field::Description, kLabels[rng() % kLabels.size()] + " " + std::to_string(rng() % 100));
    t.setText(Transaction::Field::Panier, paniers[rng() % paniers.size()]);
    t.setText(Transaction::Field::SousCategorie, "Sous " + std::to_string(rng() % 4));
    entries.push_back(t);
  }
  for (auto _ : state) benchmark::DoNotOptimize(buildHistoryIndex(entries).keys().size());
  state.counters["entries"] = static_cast<double>(n);
}

void readSizes(benchmark::internal::Benchmark* b) {
  if (smoke()) {
    b->Arg(1000);
  } else {
    b->Arg(1000)->Arg(100000)->Arg(1000000);
  }
  b->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace orvane

BENCHMARK(orvane::BM_ParseMemory)->Arg(orvane::smoke() ? 10000 : 1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(orvane::BM_ReadStatement)->Apply(orvane::readSizes);
BENCHMARK(orvane::BM_DecodeStatementBytes)->Arg(orvane::smoke() ? 1000 : 100000)->Unit(benchmark::kMillisecond);
BENCHMARK(orvane::BM_MatchStatement)->Arg(orvane::smoke() ? 500 : 10000)->Unit(benchmark::kMillisecond);
BENCHMARK(orvane::BM_BuildHistoryIndex)->Arg(orvane::smoke() ? 500 : 10000)->Unit(benchmark::kMillisecond);
