// The real event loop: a GLib main context (the default one, run by GTK on the main thread) and a
// pool of worker threads for blocking work.
#pragma once

#include <glib.h>

#include <unordered_map>

#include "platform/EventLoop.h"

namespace orvane {

class GlibEventLoop final : public EventLoop {
 public:
  // `context` null means the default main context. `workers` threads run blocking jobs.
  explicit GlibEventLoop(GMainContext* context = nullptr, int workers = 4);
  ~GlibEventLoop() override;
  GlibEventLoop(const GlibEventLoop&) = delete;
  GlibEventLoop& operator=(const GlibEventLoop&) = delete;

  TimerId startTimer(std::chrono::milliseconds delay, Task fn) override;
  void cancelTimer(TimerId id) override;
  void post(Task fn) override;
  void runOnWorker(Task job) override;

 private:
  struct TimerData;
  static gboolean onTimer(gpointer data);
  GMainContext* context_;
  GThreadPool* pool_;
  TimerId nextId_ = 1;
  std::unordered_map<TimerId, GSource*> timers_;
};

}  // namespace orvane
