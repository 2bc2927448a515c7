// orvane-cli: a command-line companion over the same core as the desktop program.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/CliCommand.h"
#include "platform/ProcessMemory.h"

namespace {

// Reading a large vault or statement allocates tens of megabytes in small blocks, and on 4 KiB
// pages the first touch of each page is a fault: those faults took more than half of a command's
// time. The C library's allocator asks for transparent huge pages when its tunable
// "glibc.malloc.hugetlb" says so, and tunables are read only when a program starts: so the program
// starts itself once more with the tunable added to the environment (for the commands that hold
// much at once: for the others the second start would cost more than it saves). Nothing changes when the
// tunable is already set (by the user, or by that first start), when the program cannot be started
// again, or when the system gives no huge pages.
void restartWithHugePages(char** argv) {
  constexpr const char* kName = "GLIBC_TUNABLES";
  constexpr const char* kTunable = "glibc.malloc.hugetlb";
  const char* current = std::getenv(kName);
  if (current != nullptr && std::strstr(current, kTunable) != nullptr) return;
  const std::string before = current != nullptr ? current : "";
  const std::string value = (before.empty() ? "" : before + ":") + kTunable + "=1";
  if (::setenv(kName, value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Still here: go on in this process, with the environment as it was.
  if (current != nullptr) {
    ::setenv(kName, before.c_str(), 1);
  } else {
    ::unsetenv(kName);
  }
}

}  // namespace

int main(int argc, char** argv) {
  orvane::useOneAllocatorArena();
  using orvane::cli::CliCommand;
  std::vector<CliCommand> commands = orvane::cli::vaultCommands();
  for (auto& c : orvane::cli::statementCommands()) commands.push_back(std::move(c));

  auto printUsage = [&](std::ostream& to) {
    to << "Usage : orvane-cli COMMANDE ...\n";
    for (const auto& c : commands) to << "  orvane-cli " << c.usage << '\n';
  };
  auto usage = [&] {
    printUsage(std::cerr);
    return 2;
  };
  if (argc < 2) return usage();
  const std::string name = argv[1];
  // Asked for: the usage is the answer, on standard output, and a success.
  if (name == "--help" || name == "-h") {
    printUsage(std::cout);
    return 0;
  }
  for (const auto& c : commands) {
    if (c.name != name) continue;
    if (c.holdsMuch) restartWithHugePages(argv);
    return c.run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  return usage();
}
