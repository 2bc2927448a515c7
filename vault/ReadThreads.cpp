/*
 * Keeps a process-wide limit on read threads in a relaxed atomic, so any thread may set or read
 * it, and runs one work function on the caller plus helper threads.
 */
#include "vault/ReadThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace orvane {

namespace {

std::atomic<unsigned> readThreadsLimit{0};

}  // namespace

void setCycleFileReadThreads(unsigned threads) { readThreadsLimit.store(threads, std::memory_order_relaxed); }

size_t cycleFileReadThreads() {
  const unsigned limit = readThreadsLimit.load(std::memory_order_relaxed);
  // hardware_concurrency may give 0, which max lifts to 1; with no limit set, 8 cores give 4.
  return limit != 0 ? limit : std::min(4U, std::max(1U, std::thread::hardware_concurrency()));
}

void runOnThreads(size_t threads, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (...) {
      break;  // no thread to be had: the others do its share
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace orvane
