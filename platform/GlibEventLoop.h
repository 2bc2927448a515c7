// The real event loop: a GLib main context (the default one, run by GTK on the main thread) and a
// pool of worker threads for blocking work.
//
// Stop: shutdown() ends the loop's work for good. Jobs and posts not started yet are dropped (their
// tasks destroyed unrun, so that a worker waiting on one of them wakes up), new ones are refused
// the same way, and the jobs already running get a bounded time to end.
#pragma once

#include <glib.h>

#include <chrono>
#include <memory>
#include <unordered_map>

#include "platform/EventLoop.h"

namespace orvane {

class GlibEventLoop final : public EventLoop {
 public:
  // `context` null means the default main context. `workers` threads run blocking jobs.
  explicit GlibEventLoop(GMainContext* context = nullptr, int workers = 4);
  // Shuts down when that was not done, then waits for the jobs still running.
  ~GlibEventLoop() override;
  GlibEventLoop(const GlibEventLoop&) = delete;
  GlibEventLoop& operator=(const GlibEventLoop&) = delete;

  TimerId startTimer(std::chrono::milliseconds delay, Task fn) override;
  void cancelTimer(TimerId id) override;
  void post(Task fn) override;
  void runOnWorker(Task job) override;

  // Loop thread. Cancels the timers, drops every post and job not started, refuses new ones, and
  // waits at most `limit` for the running jobs. Returns whether none is still running: when one
  // is, whatever it uses must be left alive (the caller ends the process instead).
  bool shutdown(std::chrono::milliseconds limit);

 private:
  struct TimerData;
  struct Shared;
  struct Task_;
  static gboolean onTimer(gpointer data);
  static gboolean runPosted(gpointer data);
  static void runJob(gpointer data, gpointer unused);

  GMainContext* context_;
  GThreadPool* pool_;
  TimerId nextId_ = 1;
  std::unordered_map<TimerId, GSource*> timers_;
  // What workers and posts still reach after the loop is gone (jobs left running at the stop).
  std::shared_ptr<Shared> shared_;
};

}  // namespace orvane
