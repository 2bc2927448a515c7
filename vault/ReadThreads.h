// How a read of many files is spread over threads: the cycle files' reads from a backend that
// allows it, and their parse.
#pragma once

#include <cstddef>
#include <functional>

namespace orvane {

// The most threads that reading many cycle files at once (their texts, and their parse) runs on,
// the calling thread included; 0, the default, stands for the machine's cores, at most four. The
// result is the same whatever the number: it only sets how the work is shared (measurements and
// tests compare them).
void setCycleFileReadThreads(unsigned threads);
// The number that setting gives now (at least one).
size_t cycleFileReadThreads();

// Calls `work` on the calling thread and on up to `threads - 1` more at once, and returns when every
// call has returned. Each call is to take its share from a common counter until none is left: a
// thread that cannot be had only leaves more to the others.
void runOnThreads(size_t threads, const std::function<void()>& work);

}  // namespace orvane
