// What the tests of the bridge's commands and screens share: an event sink that records, and a
// synchronous call through the command table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ledger/LedgerStore.h"
#include "platform/FilePicker.h"
#include "ui/CommandTable.h"
#include "ui/EventSink.h"

namespace orvane::test {

class RecordingSink : public EventSink {
 public:
  void emit(const std::string& name, const Json& payload) override { events.emplace_back(name, payload); }
  // The payloads of the events named `name`, in emission order.
  std::vector<Json> named(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& [event, payload] : events)
      if (event == name) out.push_back(payload);
    return out;
  }
  std::vector<std::pair<std::string, Json>> events;
};

// A device cache that keeps what it is asked to save, and always succeeds.
class NullCache : public LedgerCacheSink {
 public:
  void saveLedger(LedgerData data, std::function<void(Status)> done) override {
    saved.push_back(std::move(data));
    done({});
  }
  std::vector<LedgerData> saved;
};

// Dispatches `name` and returns its answer; fails the test when the command has not answered
// before returning (use the loop to finish asynchronous commands, then read `answer` yourself).
inline Result<Json> callNow(const CommandTable& table, const std::string& name, const Json& args = Json::object()) {
  std::optional<Result<Json>> answer;
  table.dispatch(name, args, [&](Result<Json> r) { answer.emplace(std::move(r)); });
  EXPECT_TRUE(answer.has_value()) << name << " has not answered";
  if (!answer) return Error(ErrorKind::Failed, "pas de réponse");
  return std::move(*answer);
}

// A file chooser the test answers itself: it records each pick and keeps its callback until
// answer() is called.
class FakeFilePicker final : public FilePicker {
 public:
  void pickFile(const std::string& t, const FileFilter& f, std::function<void(std::optional<std::string>)> d) override {
    ++opened;
    title = t;
    filter = f;
    done = std::move(d);
  }
  void answer(std::optional<std::string> path) {
    auto d = std::move(done);
    done = nullptr;
    d(std::move(path));
  }
  int opened = 0;
  std::string title;
  FileFilter filter;
  std::function<void(std::optional<std::string>)> done;
};

}  // namespace orvane::test
