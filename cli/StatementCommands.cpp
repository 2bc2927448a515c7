#include "cli/CliCommand.h"

namespace orvane::cli {

std::vector<CliCommand> statementCommands() { return {}; }

}  // namespace orvane::cli
