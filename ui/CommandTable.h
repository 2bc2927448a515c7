// The bridge's fixed table of commands: the page calls a command by name with named arguments
// (a JSON object) and always gets one answer, a result or an error the user can read.
// Thread rules: register commands before the first dispatch; dispatch on the main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"
#include "common/Result.h"

namespace orvane {

// Answers one command. Callable once; may be called later, from the main thread, by work that
// finishes asynchronously.
using Reply = std::function<void(Result<Json>)>;

// Handles one call. `args` is always a JSON object (empty when the page gave none). The handler
// must call `reply` exactly once, now or later; an exception thrown before replying is turned
// into an error answer.
using CommandHandler = std::function<void(const Json& args, Reply reply)>;

class CommandTable {
 public:
  // Adds `name` to the table. Registering a name twice is a programming error (std::logic_error).
  void add(std::string name, CommandHandler handler);

  bool contains(std::string_view name) const;
  std::vector<std::string> names() const;

  // Runs the handler of `name`. An unknown name, arguments that are not an object, or a handler
  // that throws are answered with an error (kind Invalid, NotFound or Failed). `reply` is called
  // exactly once even if a handler calls its own reply more than once.
  void dispatch(std::string_view name, const Json& args, Reply reply) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// The French message of an unknown command, "Commande inconnue : <name>".
std::string unknownCommandMessage(std::string_view name);

}  // namespace orvane
