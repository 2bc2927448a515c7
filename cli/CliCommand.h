// The commands of orvane-cli. Output: JSON in the vault's text format on `out`; failures: a
// French message on `err` and status 1; wrong usage: status 2.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace orvane::cli {

struct CliCommand {
  std::string name;
  std::string usage;  // one line, e.g. "check VAULT_DIR"
  std::function<int(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)> run;
  // Whether the command holds tens of megabytes at once (a whole vault, a statement's lines), and
  // so gains from starting again with the allocator's huge pages; the start costs twice otherwise.
  bool holdsMuch = true;
};

// check, figures, export, merge.
std::vector<CliCommand> vaultCommands();
// statement, reconcile, categorize.
std::vector<CliCommand> statementCommands();

}  // namespace orvane::cli
