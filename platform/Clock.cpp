/*
 * Reads system_clock as whole milliseconds since the epoch; systemClock hands out one
 * function-local static instance, built on its first call.
 */
#include "platform/Clock.h"

#include <chrono>

namespace orvane {

std::int64_t SystemClock::nowMillis() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace orvane
