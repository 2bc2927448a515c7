// The clock seam. Every timestamp and every "today" of the program is read through it, so that
// tests can set the time by hand.
#pragma once

#include <cstdint>

namespace orvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01T00:00:00Z. Any thread.
  virtual std::int64_t nowMillis() const = 0;
};

// The system's real-time clock.
class SystemClock final : public Clock {
 public:
  std::int64_t nowMillis() const override;
};

// The process-wide system clock, for callers that are not handed another one.
const Clock& systemClock();

// A clock that moves only when told; for tests.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t startMillis = 0) : now_(startMillis) {}
  std::int64_t nowMillis() const override { return now_; }
  void set(std::int64_t millis) { now_ = millis; }
  void advance(std::int64_t millis) { now_ += millis; }

 private:
  std::int64_t now_;
};

}  // namespace orvane
