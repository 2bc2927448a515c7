#include "platform/GlibEventLoop.h"

namespace orvane {

struct GlibEventLoop::TimerData {
  GlibEventLoop* loop;
  TimerId id;
  Task fn;
};

namespace {

struct PostedTask {
  EventLoop::Task fn;
};

gboolean runPosted(gpointer data) {
  auto* task = static_cast<PostedTask*>(data);
  task->fn();
  return G_SOURCE_REMOVE;
}

void freePosted(gpointer data) { delete static_cast<PostedTask*>(data); }

void runJob(gpointer data, gpointer /*user*/) {
  auto* job = static_cast<PostedTask*>(data);
  job->fn();
  delete job;
}

}  // namespace

GlibEventLoop::GlibEventLoop(GMainContext* context, int workers)
    : context_(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())),
      pool_(g_thread_pool_new(runJob, nullptr, workers, FALSE, nullptr)) {}

GlibEventLoop::~GlibEventLoop() {
  for (auto& [id, source] : timers_) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_thread_pool_free(pool_, FALSE, TRUE);
  g_main_context_unref(context_);
}

gboolean GlibEventLoop::onTimer(gpointer data) {
  auto* timer = static_cast<TimerData*>(data);
  GlibEventLoop* loop = timer->loop;
  auto it = loop->timers_.find(timer->id);
  if (it != loop->timers_.end()) {
    g_source_unref(it->second);
    loop->timers_.erase(it);
  }
  Task fn = std::move(timer->fn);
  fn();
  return G_SOURCE_REMOVE;
}

EventLoop::TimerId GlibEventLoop::startTimer(std::chrono::milliseconds delay, Task fn) {
  const TimerId id = nextId_++;
  GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
  g_source_set_callback(source, &GlibEventLoop::onTimer, new TimerData{this, id, std::move(fn)},
                        [](gpointer d) { delete static_cast<TimerData*>(d); });
  g_source_attach(source, context_);
  timers_.emplace(id, source);
  return id;
}

void GlibEventLoop::cancelTimer(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  g_source_destroy(it->second);
  g_source_unref(it->second);
  timers_.erase(it);
}

void GlibEventLoop::post(Task fn) {
  // An idle source, not g_main_context_invoke: a post from the loop thread must still wait its turn.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runPosted, new PostedTask{std::move(fn)}, freePosted);
  g_source_attach(source, context_);
  g_source_unref(source);
}

void GlibEventLoop::runOnWorker(Task job) { g_thread_pool_push(pool_, new PostedTask{std::move(job)}, nullptr); }

}  // namespace orvane
