// orvane-cli: a command-line companion over the same core as the desktop program.
#include <iostream>

#include "cli/CliCommand.h"

int main(int argc, char** argv) {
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
    if (c.name == name) return c.run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  }
  return usage();
}
