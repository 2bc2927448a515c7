// The fake Google service as a program of its own, for the window tests: the real desktop binary
// (started with "--automation --automation-google=<address>") signs in and reaches Drive through it.
//
//   fake_google_server [--client-id ID] [--latency-ms N]
//
// Prints its address ("http://127.0.0.1:<port>") on the first line of standard output, then reads
// one command per line on standard input, each a JSON array, and answers each with one line of
// JSON. It serves until standard input closes.
//   ["latency", ms]                   → true       added latency of every answer
//   ["folder", parentId, name]        → "<id>"     a folder ("root": the user's Drive root)
//   ["read", parentId, "a/b.json"]    → text|null  the content of the file at that path
//   ["children", parentId]            → [names]    the names directly inside a folder
//   ["drive_requests"]                → n          Drive calls served so far
//   ["fail", method, part, status, n] → true       the next n requests matching method and part
//                                                  (path or search text) answered status
//   ["clear_failures"]                → true       every request served again
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/google/FakeGoogle.h"

using orvane::test::FakeGoogle;

namespace {

nlohmann::json answer(FakeGoogle& fake, const nlohmann::json& command) {
  const std::string verb = command.at(0).get<std::string>();
  if (verb == "latency") {
    fake.setLatencyMs(command.at(1).get<unsigned>());
    return true;
  }
  if (verb == "folder") return fake.addFolder(command.at(1).get<std::string>(), command.at(2).get<std::string>());
  if (verb == "read") {
    auto item = fake.itemAt(command.at(1).get<std::string>(), command.at(2).get<std::string>());
    return item ? nlohmann::json(item->content) : nlohmann::json();
  }
  if (verb == "children") {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& child : fake.childrenOf(command.at(1).get<std::string>())) names.push_back(child.name);
    return names;
  }
  if (verb == "drive_requests") return fake.driveRequests().size();
  if (verb == "fail") {
    fake.failRequests(command.at(1).get<std::string>(), command.at(2).get<std::string>(), command.at(3).get<int>(),
                      command.at(4).get<int>());
    return true;
  }
  if (verb == "clear_failures") {
    fake.clearFailures();
    return true;
  }
  return {{"error", "unknown command " + verb}};
}

}  // namespace

int main(int argc, char** argv) {
  std::string clientId = "orvane-window-tests";
  unsigned latencyMs = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--client-id") {
      clientId = argv[i + 1];
    } else if (option == "--latency-ms") {
      latencyMs = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    } else {
      std::cerr << "unknown option " << option << '\n';
      return 2;
    }
  }
  FakeGoogle fake;
  fake.setClient(clientId, "");
  fake.setLatencyMs(latencyMs);
  std::cout << fake.baseUrl() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    nlohmann::json reply;
    try {
      reply = answer(fake, nlohmann::json::parse(line));
    } catch (const std::exception& error) {
      reply = {{"error", error.what()}};
    }
    std::cout << reply.dump() << std::endl;
  }
  return 0;
}
