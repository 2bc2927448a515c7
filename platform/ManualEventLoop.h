// An event loop that runs only when told, with virtual time; for tests. Everything runs on the
// calling thread: posted tasks and worker jobs wait in queues until the test runs them.
#pragma once

#include <deque>
#include <map>
#include <mutex>

#include "platform/EventLoop.h"

namespace orvane {

class ManualEventLoop final : public EventLoop {
 public:
  TimerId startTimer(std::chrono::milliseconds delay, Task fn) override;
  void cancelTimer(TimerId id) override;
  void post(Task fn) override;
  void runOnWorker(Task job) override;

  // Virtual time in milliseconds since the loop was made.
  std::int64_t now() const { return now_; }
  // Runs posted tasks until none is left (worker jobs stay queued). Returns how many ran.
  int runPosted();
  // Runs queued worker jobs (and what they queue) on this thread. Returns how many ran.
  int runWorkers();
  // Runs posted tasks and worker jobs until both queues are empty.
  void runUntilIdle();
  // Moves virtual time forward by `ms`, firing due timers in order, each followed by runUntilIdle.
  void advance(std::int64_t ms);
  size_t pendingTimers() const { return timers_.size(); }
  size_t pendingWorkerJobs() const;

 private:
  struct Timer {
    TimerId id;
    Task fn;
  };
  std::int64_t now_ = 0;
  TimerId nextId_ = 1;
  std::multimap<std::int64_t, Timer> timers_;
  mutable std::mutex mutex_;  // post() and runOnWorker() may be called from other threads
  std::deque<Task> posted_;
  std::deque<Task> workers_;
};

}  // namespace orvane
