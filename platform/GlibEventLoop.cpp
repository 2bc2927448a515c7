#include "platform/GlibEventLoop.h"

#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace orvane {

struct GlibEventLoop::TimerData {
  GlibEventLoop* loop;
  TimerId id;
  Task fn;
};

struct GlibEventLoop::Shared {
  std::mutex mutex;
  std::condition_variable idle;
  bool stopped = false;
  int running = 0;                      // jobs running on workers
  std::unordered_set<GSource*> posted;  // posts not run yet, one reference each
};

// A post or a job.
struct GlibEventLoop::Task_ {
  std::shared_ptr<Shared> shared;
  Task fn;
  GSource* source = nullptr;  // posts only
};

GlibEventLoop::GlibEventLoop(GMainContext* context, int workers)
    : context_(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())),
      pool_(g_thread_pool_new(&GlibEventLoop::runJob, nullptr, workers, FALSE, nullptr)),
      shared_(std::make_shared<Shared>()) {}

GlibEventLoop::~GlibEventLoop() {
  shutdown(std::chrono::milliseconds(0));
  {
    // The jobs still running use what their owner gave them: let them end first.
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->running == 0; });
  }
  // Jobs still queued are dropped unrun by runJob.
  g_thread_pool_free(pool_, FALSE, FALSE);
  g_main_context_unref(context_);
}

bool GlibEventLoop::shutdown(std::chrono::milliseconds limit) {
  for (auto& [id, source] : timers_) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  timers_.clear();
  std::vector<GSource*> posts;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    posts.assign(shared_->posted.begin(), shared_->posted.end());
    shared_->posted.clear();
  }
  // Destroying a post frees its task unrun (outside the lock: a task's captures may post).
  for (GSource* source : posts) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  std::unique_lock lock(shared_->mutex);
  return shared_->idle.wait_for(lock, limit, [this] { return shared_->running == 0; });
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
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopped) return id;
  }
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

gboolean GlibEventLoop::runPosted(gpointer data) {
  auto* task = static_cast<Task_*>(data);
  {
    std::lock_guard lock(task->shared->mutex);
    if (task->shared->posted.erase(task->source) == 0) return G_SOURCE_REMOVE;  // dropped by shutdown
  }
  g_source_unref(task->source);  // posted's reference; the dispatch holds its own
  task->fn();
  return G_SOURCE_REMOVE;
}

void GlibEventLoop::post(Task fn) {
  // An idle source, not g_main_context_invoke: a post from the loop thread must still wait its turn.
  GSource* source = g_idle_source_new();
  auto* task = new Task_{shared_, std::move(fn), source};
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &GlibEventLoop::runPosted, task, [](gpointer d) { delete static_cast<Task_*>(d); });
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->stopped) {
      shared_->posted.insert(source);  // the source's own reference now belongs to `posted`
      g_source_attach(source, context_);
      return;
    }
  }
  g_source_unref(source);  // refused: the task is destroyed unrun
}

void GlibEventLoop::runJob(gpointer data, gpointer /*unused*/) {
  std::unique_ptr<Task_> job(static_cast<Task_*>(data));
  const std::shared_ptr<Shared> shared = job->shared;
  {
    std::lock_guard lock(shared->mutex);
    if (shared->stopped) return;  // queued before the stop: dropped unrun
    ++shared->running;
  }
  job->fn();
  job.reset();
  std::lock_guard lock(shared->mutex);
  --shared->running;
  shared->idle.notify_all();
}

void GlibEventLoop::runOnWorker(Task job) {
  auto task = std::make_unique<Task_>(Task_{shared_, std::move(job)});
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopped) return;  // refused: destroyed unrun (outside the lock)
  }
  g_thread_pool_push(pool_, task.release(), nullptr);
}

}  // namespace orvane
