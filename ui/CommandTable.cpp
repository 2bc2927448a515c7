/*
 * Stores the bridge's commands in a map ordered by name and runs them. add rejects an empty
 * handler or a repeated name with std::logic_error. dispatch wraps the caller's reply so it fires
 * only once, then answers unknown names, arguments that are not objects, and thrown exceptions
 * itself.
 */
#include "ui/CommandTable.h"

#include <exception>
#include <memory>
#include <stdexcept>

namespace orvane {

void CommandTable::add(std::string name, CommandHandler handler) {
  if (!handler) throw std::logic_error("command without a handler: " + name);
  auto [it, inserted] = handlers_.emplace(std::move(name), std::move(handler));
  if (!inserted) throw std::logic_error("command registered twice: " + it->first);
}

bool CommandTable::contains(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(handlers_.size());
  for (const auto& entry : handlers_) out.push_back(entry.first);
  return out;
}

std::string unknownCommandMessage(std::string_view name) { return "Commande inconnue : " + std::string(name); }

void CommandTable::dispatch(std::string_view name, const Json& args, Reply reply) const {
  // The page waits on a promise per call: whatever the handler does, it gets one answer.
  auto answered = std::make_shared<bool>(false);
  // The flag is shared by every copy of once. A handler that keeps the reply and also calls it
  // directly still reaches the page a single time; later calls are dropped.
  Reply once = [answered, reply = std::move(reply)](Result<Json> result) {
    if (*answered) return;
    *answered = true;
    reply(std::move(result));
  };

  auto it = handlers_.find(name);
  if (it == handlers_.end()) {
    once(Error(ErrorKind::NotFound, unknownCommandMessage(name)));
    return;
  }
  if (!args.is_null() && !args.is_object()) {
    once(Error(ErrorKind::Invalid,
               "Arguments invalides pour la commande " + std::string(name) + " : un objet est attendu."));
    return;
  }
  // Null arguments become an empty object, so handlers can look up members without checking the
  // type first.
  const Json& namedArgs = args.is_object() ? args : Json::object();
  try {
    it->second(namedArgs, once);
  } catch (const std::exception& e) {
    once(Error(ErrorKind::Failed, "La commande " + std::string(name) + " a échoué : " + e.what()));
  }
}

}  // namespace orvane
