// The stop of the desktop program's workers: when the window closes, jobs not started never run,
// a worker waiting for the stopped main loop wakes up, and the wait for running jobs is bounded.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "google/DriveOperations.h"
#include "platform/BrowserOpener.h"
#include "platform/GlibEventLoop.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A main loop that nobody runs any more, as after the window closed.
struct StoppedMainLoop {
  GMainContext* context = g_main_context_new();
  ~StoppedMainLoop() { g_main_context_unref(context); }
};

TEST(WorkerShutdown, QueuedJobsAndPostsAreDroppedAndTheWaitForRunningJobsIsBounded) {
  StoppedMainLoop main;
  GlibEventLoop loop(main.context, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<int> ran{0};
  loop.runOnWorker([&] {
    started.set_value();
    released.wait();
    ++ran;
  });
  started.get_future().wait();
  loop.runOnWorker([&] { ran += 10; });  // queued behind the running one
  auto sentinel = std::make_shared<int>(0);
  loop.post([sentinel] {});

  EXPECT_FALSE(loop.shutdown(50ms));  // the first job still runs
  EXPECT_EQ(sentinel.use_count(), 1) << "the post was destroyed unrun";
  loop.post([sentinel] {});
  loop.runOnWorker([&] { ran += 100; });
  EXPECT_EQ(sentinel.use_count(), 1) << "posts after the stop are refused";

  release.set_value();
  EXPECT_TRUE(loop.shutdown(5s));
  while (g_main_context_iteration(main.context, FALSE)) {
  }
  EXPECT_EQ(ran.load(), 1);
}

class SilentOpener final : public BrowserOpener {
 public:
  void open(const std::string&, std::function<void(Status)> done) override { kept_ = std::move(done); }

 private:
  std::function<void(Status)> kept_;
};

// A sign-in waiting for the main loop to open the browser when the window closes: it ends once
// the loop stops, instead of keeping the process alive.
TEST(WorkerShutdown, SignInWaitingForTheStoppedLoopToOpenTheBrowserEndsAtOnce) {
  StoppedMainLoop main;
  GlibEventLoop loop(main.context, 1);
  SilentOpener opener;
  auto openBrowser = DriveHost::browserOn(loop, opener);
  auto opened = std::async(std::launch::async, [&] { return openBrowser("https://accounts.example/auth"); });
  EXPECT_EQ(opened.wait_for(100ms), std::future_status::timeout);
  EXPECT_TRUE(loop.shutdown(1s));
  ASSERT_EQ(opened.wait_for(5s), std::future_status::ready) << "the worker still waits for a stopped loop";
  Status status = opened.get();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::Cancelled);
}

}  // namespace
}  // namespace orvane
