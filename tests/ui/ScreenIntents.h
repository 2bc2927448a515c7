// A screen's intents as the page's contract file names them (ui/web/src/screens/<screen>/
// protocol.ts, members "<screen>.<verb>" of its Commands interface) and as a command table holds
// them, so a screen's test can check that both lists are the same.
#pragma once

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "ui/CommandTable.h"

namespace orvane::test {

inline std::set<std::string> pageIntents(const std::string& screen) {
  std::ifstream in(std::string(ORVANE_SOURCE_DIR) + "/ui/web/src/screens/" + screen + "/protocol.ts");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const std::regex member("\\n  \"(" + screen + "\\.[a-z_]+)\": \\{");
  std::set<std::string> names;
  for (std::sregex_iterator it(source.begin(), source.end(), member), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

inline std::set<std::string> tableIntents(const CommandTable& table, const std::string& screen) {
  std::set<std::string> names;
  for (const auto& name : table.names())
    if (name.starts_with(screen + ".")) names.insert(name);
  return names;
}

}  // namespace orvane::test
