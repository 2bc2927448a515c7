// Time of the inputs that once grew with the square of their size or ran a loop for each step of
// a hostile number: one object of 80 000 members (read generically and as a cycle file), 16 000
// cycle keys written, nesting at the reader's limit read and written, and a marker of -3e9.
// ORVANE_BENCH_SMOKE=1 uses a tenth of each size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/JsonText.h"
#include "vault/CycleFileReader.h"
#include "vault/VaultFormat.h"
#include "vault/VaultMigration.h"

namespace orvane {
namespace {

bool smoke() { return std::getenv("ORVANE_BENCH_SMOKE") != nullptr; }
int scaled(int n) { return smoke() ? n / 10 : n; }

std::string manyMembers(int members) {
  std::string text = R"([{"id":"x")";
  for (int i = 0; i < members; ++i) text += ",\"m" + std::to_string(i) + "\":" + std::to_string(i);
  return text + "}]";
}

void BM_objectOfManyMembersGeneric(benchmark::State& state) {
  const std::string text = manyMembers(scaled(80000));
  for (auto _ : state) {
    Result<Json> read = parseJson(text);
    benchmark::DoNotOptimize(Transaction::fromJson(read->front()));
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_objectOfManyMembersCycleFile(benchmark::State& state) {
  const std::string text = manyMembers(scaled(80000));
  for (auto _ : state) benchmark::DoNotOptimize(readCycleFileFast(text));
}

void BM_toVaultFilesManyCycleKeys(benchmark::State& state) {
  VaultSnapshot snap;
  for (int i = 0; i < scaled(16000); ++i) {
    Transaction t;
    t.setText(Transaction::Field::Id, "id" + std::to_string(i));
    t.setText(Transaction::Field::Cycle, "cycle " + std::to_string(i));
    snap.transactions.push_back(t);
  }
  for (auto _ : state) benchmark::DoNotOptimize(toVaultFiles(snap));
}

void BM_depthAtTheLimit(benchmark::State& state) {
  const std::string text = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  for (auto _ : state) benchmark::DoNotOptimize(toJsonText(*parseJson(text)));
}

void BM_depthPastTheLimit(benchmark::State& state) {
  const std::string text =
      R"({"transactions":[{"id":"x","x":)" + std::string(25000, '[') + std::string(25000, ']') + "}]}";
  for (auto _ : state) benchmark::DoNotOptimize(parseJson(text));
}

void BM_negativeMarker(benchmark::State& state) {
  VaultFiles files;
  files.set(".orvane", "-3e9");
  for (auto _ : state) benchmark::DoNotOptimize(migrateVaultFiles(files));
}

BENCHMARK(BM_objectOfManyMembersGeneric)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_objectOfManyMembersCycleFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_toVaultFilesManyCycleKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_depthAtTheLimit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_depthPastTheLimit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_negativeMarker)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvane
