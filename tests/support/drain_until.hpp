// Waiting in real time for what another thread or process does: for a
// test's last effect, never for a moment on the clock. DrainUntil runs the
// main-thread queue meanwhile (replies of the network layers arrive there);
// WaitUntil only looks again, for a test with no queue of its own to run
// (a store's own thread writing its file, a child process).
#pragma once

#include <chrono>
#include <thread>

#include "platform/core/main_thread.hpp"

namespace testsupport {

inline constexpr std::chrono::milliseconds kWaitPatience = std::chrono::seconds(15);

// Looks at `done` every few milliseconds until it holds or `timeout` passes;
// returns whether it held.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds timeout = kWaitPatience) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Drains the main-thread queue until `done` holds or `timeout` passes (real
// network I/O needs real time); returns whether `done` held.
template <class Done>
bool DrainUntil(Done&& done, std::chrono::milliseconds timeout = kWaitPatience) {
  return WaitUntil(
      [&] {
        engine::MainThread::Drain();
        return done();
      },
      timeout);
}

}  // namespace testsupport
