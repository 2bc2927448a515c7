/*
 * Keeps start-up moments in a locked list once enabled, and prints them beside the page's own
 * steps, all in wall-clock milliseconds since the epoch.
 */
#include "host/StartupMoments.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace orvane::startup {

namespace {

std::atomic<bool> enabled{false};
std::mutex mutex;
// Names are stored as pointers, not copied, so each must outlive the list.
std::vector<std::pair<const char*, double>> moments;

double nowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void enable() { enabled = true; }

void note(const char* name) {
  if (!enabled) return;
  const double at = nowMs();
  std::lock_guard lock(mutex);
  moments.emplace_back(name, at);
}

void print(std::FILE* out, const Json& pageSteps) {
  {
    std::lock_guard lock(mutex);
    for (const auto& [name, at] : moments) std::fprintf(out, "step %s at %.3f\n", name, at);
  }
  // A page report that is not an object, or a step whose value is not a number, is left out.
  if (!pageSteps.is_object()) return;
  for (const auto& [name, at] : pageSteps.items()) {
    if (at.is_number()) std::fprintf(out, "step %s at %.3f\n", name.c_str(), at.get<double>());
  }
}

}  // namespace orvane::startup
