// The event-loop seam. The store, the bridge and every change of state live on one thread, the
// loop thread; timers fire there, and results of blocking work are posted back there.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane {

class EventLoop {
 public:
  using TimerId = std::uint64_t;
  using Task = std::function<void()>;

  virtual ~EventLoop() = default;

  // Runs `fn` once, `delay` from now, on the loop thread. Loop thread only. Never returns 0.
  virtual TimerId startTimer(std::chrono::milliseconds delay, Task fn) = 0;
  // Cancels a pending timer; an unknown, fired or cancelled id is ignored. Loop thread only.
  virtual void cancelTimer(TimerId id) = 0;
  // Runs `fn` on the loop thread as soon as the loop is free. Any thread.
  virtual void post(Task fn) = 0;
  // Runs `job` on a worker thread. The job must not touch loop-thread state; it hands its result
  // back with post(). Any thread.
  virtual void runOnWorker(Task job) = 0;
};

// Runs `job` on a worker and `done(result)` on the loop thread. The loop must outlive the job.
template <typename T>
void runBlocking(EventLoop& loop, std::function<T()> job, std::function<void(T)> done) {
  loop.runOnWorker([&loop, job = std::move(job), done = std::move(done)]() mutable {
    auto result = std::make_shared<T>(job());
    loop.post([done = std::move(done), result]() mutable { done(std::move(*result)); });
  });
}

}  // namespace orvane
