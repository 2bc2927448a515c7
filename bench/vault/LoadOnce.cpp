// One load of a vault by a new engine in a process of its own, as the first sync after a start
// does: every page the load touches is new to the process. Prints the load's time in
// milliseconds; `vault_bench` runs it (BM_loadNewProcess).
//
//   vault_load_once VAULT_DIR [THREADS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ProcessMemory.h"
#include "vault/LocalFolderBackend.h"
#include "vault/ReadThreads.h"
#include "vault/VaultSync.h"

int main(int argc, char** argv) {
  using namespace orvane;
  useOneAllocatorArena();
  if (argc < 2) {
    std::fprintf(stderr, "usage: vault_load_once VAULT_DIR [THREADS]\n");
    return 2;
  }
  if (argc > 2) setCycleFileReadThreads(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
  const auto start = std::chrono::steady_clock::now();
  VaultSync engine(std::make_shared<LocalFolderBackend>(argv[1]), "bench");
  Result<VaultSnapshot> loaded = engine.load();
  const auto end = std::chrono::steady_clock::now();
  if (!loaded.ok()) {
    std::fprintf(stderr, "%s\n", loaded.error().message.c_str());
    return 1;
  }
  std::printf("%.4f %zu\n", std::chrono::duration<double, std::milli>(end - start).count(),
              loaded->transactions.size());
  // The process ends here: freeing the vault is no part of the figure, nor of a start.
  std::fflush(stdout);
  std::_Exit(0);
}
