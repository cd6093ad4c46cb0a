// The benches' wait for what the network thread hands over: runs the
// main-thread queue, and sleeps in MainThread::WaitForWork while it is
// empty (a post wakes it), until `done` holds or `patience` has passed.
// Not the tests' DrainUntil (tests/support/drain_until.hpp), which looks
// again every 2 ms: a bench measures the delivery, so it must not add one.
#pragma once

#include <chrono>

#include "platform/core/main_thread.hpp"

namespace benchsupport {

template <class Done>
bool DrainUntil(Done&& done, std::chrono::steady_clock::duration patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (engine::MainThread::Drain() > 0) continue;
    engine::MainThread::WaitForWork(std::chrono::milliseconds(1));
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
  return true;
}

}  // namespace benchsupport
