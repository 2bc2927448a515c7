#include "cli/CliCommand.h"

namespace orvane::cli {

std::vector<CliCommand> vaultCommands() { return {}; }

}  // namespace orvane::cli
