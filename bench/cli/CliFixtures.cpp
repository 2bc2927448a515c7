// Writes the inputs of the command-line figures: a vault of ENTRIES generated entries over
// CYCLES monthly cycles in OUT_DIR/vault, and a statement of ROWS rows in OUT_DIR/statement.csv.
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/GeneratedLedger.h"
#include "bench/support/GeneratedStatement.h"
#include "ledger/LedgerConfig.h"
#include "vault/LocalFolderBackend.h"
#include "vault/VaultSync.h"

int main(int argc, char** argv) {
  using namespace orvane;
  if (argc != 5) {
    std::fprintf(stderr, "Usage : cli_bench_fixtures OUT_DIR ENTRIES CYCLES ROWS\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string now = "2026-01-01T00:00:00.000Z";
  const LedgerData data{1, bench::generateLedger(std::stoi(argv[2]), std::stoi(argv[3]), 7), defaultLedgerConfig(), {}};
  auto backend = std::make_shared<LocalFolderBackend>(dir + "/vault");
  if (auto created = VaultSync::create(backend, "bench", VaultSeed::from(newVaultSnapshot(data, "bench", now)), now);
      !created.ok()) {
    std::fprintf(stderr, "%s\n", created.error().message.c_str());
    return 1;
  }
  std::ofstream(dir + "/statement.csv", std::ios::binary) << bench::statementText(std::stoul(argv[4]));
  return 0;
}
