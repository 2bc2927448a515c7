/*
 * Posted tasks and worker jobs wait in mutex-guarded queues until the test drains them; timers
 * wait in a multimap keyed by virtual due time.
 */
#include "platform/ManualEventLoop.h"

namespace orvane {

EventLoop::TimerId ManualEventLoop::startTimer(std::chrono::milliseconds delay, Task fn) {
  const TimerId id = nextId_++;
  timers_.emplace(now_ + delay.count(), Timer{id, std::move(fn)});
  return id;
}

void ManualEventLoop::cancelTimer(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.id == id) {
      timers_.erase(it);
      return;
    }
  }
}

void ManualEventLoop::post(Task fn) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
}

void ManualEventLoop::runOnWorker(Task job) {
  std::lock_guard lock(mutex_);
  workers_.push_back(std::move(job));
}

size_t ManualEventLoop::pendingWorkerJobs() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

int ManualEventLoop::runPosted() {
  int count = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      // Each task is taken under the lock but run outside it, so it can post more, which run in
      // this same call.
      if (posted_.empty()) return count;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++count;
  }
}

int ManualEventLoop::runWorkers() {
  int count = 0;
  for (;;) {
    Task job;
    {
      std::lock_guard lock(mutex_);
      if (workers_.empty()) return count;
      job = std::move(workers_.front());
      workers_.pop_front();
    }
    job();
    ++count;
  }
}

void ManualEventLoop::runUntilIdle() {
  // Repeats until a round runs nothing, since jobs may post tasks and tasks may queue jobs.
  while (runPosted() + runWorkers() > 0) {
  }
}

void ManualEventLoop::advance(std::int64_t ms) {
  const std::int64_t target = now_ + ms;
  runUntilIdle();
  while (!timers_.empty() && timers_.begin()->first <= target) {
    auto first = timers_.begin();
    // now() reads each timer's due time while it fires, and timers its callback starts that fall
    // due within the target fire in this same call.
    now_ = first->first;
    Task fn = std::move(first->second.fn);
    timers_.erase(first);
    fn();
    runUntilIdle();
  }
  now_ = target;
}

}  // namespace orvane
