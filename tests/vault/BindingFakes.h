// Fakes for the binding's tests: an in-memory settings store, a folder picker that answers what
// the test says, and an event loop whose worker jobs can be held back (a slow disk).
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "platform/EventLoop.h"
#include "platform/FolderPicker.h"
#include "platform/ManualEventLoop.h"
#include "platform/SettingsStore.h"

namespace orvane::test {

class MemorySettingsStore final : public SettingsStore {
 public:
  std::optional<std::string> get(const std::string& key) override {
    std::lock_guard lock(mutex_);
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  Status set(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mutex_);
    values[key] = value;
    return Status::success();
  }
  Status remove(const std::string& key) override {
    std::lock_guard lock(mutex_);
    values.erase(key);
    return Status::success();
  }
  std::map<std::string, std::string> values;

 private:
  std::mutex mutex_;
};

class FakeFolderPicker final : public FolderPicker {
 public:
  void pickFolder(const std::string& title, std::function<void(std::optional<std::string>)> done) override {
    titles.push_back(title);
    done(answer);
  }
  std::optional<std::string> answer;
  std::vector<std::string> titles;
};

// A ManualEventLoop whose worker jobs wait in `held` while `hold` is true.
class HoldingLoop final : public EventLoop {
 public:
  TimerId startTimer(std::chrono::milliseconds delay, Task fn) override {
    return inner.startTimer(delay, std::move(fn));
  }
  void cancelTimer(TimerId id) override { inner.cancelTimer(id); }
  void post(Task fn) override { inner.post(std::move(fn)); }
  void runOnWorker(Task job) override {
    if (hold) {
      held.push_back(std::move(job));
    } else {
      inner.runOnWorker(std::move(job));
    }
  }
  void release() {
    hold = false;
    while (!held.empty()) {
      inner.runOnWorker(std::move(held.front()));
      held.pop_front();
    }
  }
  void runUntilIdle() { inner.runUntilIdle(); }
  void advance(std::int64_t ms) { inner.advance(ms); }

  ManualEventLoop inner;
  bool hold = false;
  std::deque<Task> held;
};

}  // namespace orvane::test
