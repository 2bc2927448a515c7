// Runs an orvane-cli command in-process and keeps what it printed.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommand.h"
#include "common/JsonText.h"

namespace orvane::test {

struct CommandRun {
  int status;
  std::string out, err;
  // Parses the captured standard output, so it suits only commands that print JSON.
  Json json() const { return parseJson(out).value(); }
};

inline CommandRun runCliCommand(const std::vector<cli::CliCommand>& commands, const std::string& name,
                                const std::vector<std::string>& args) {
  // The first command whose name matches is the one that runs.
  for (const auto& c : commands) {
    if (c.name == name) {
      std::ostringstream out, err;
      const int status = c.run(args, out, err);
      return {status, out.str(), err.str()};
    }
  }
  // An unknown name is a non-fatal test failure; status -1 and empty outputs let the test go on.
  ADD_FAILURE() << "no command " << name;
  return {-1, "", ""};
}

}  // namespace orvane::test
