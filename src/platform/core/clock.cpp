/*
 * Reads time from the standard clocks and lets one process-wide value stand in for the wall clock.
 * Wall readings go through a single atomic that holds either the replacement or a sentinel for the
 * system clock; ManualWallClock sets it when built or moved and resets it when destroyed.
 */
#include "platform/core/clock.hpp"

#include <chrono>
#include <atomic>
#include <climits>

namespace engine {

int64_t SteadyClock::NowNanos() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {
// The replaced wall time, or kSystem while the system clock rules. Written on
// the main thread, read on any.
constexpr int64_t kSystem = INT64_MIN;
std::atomic<int64_t> g_wallMillis{kSystem};
}  // namespace

int64_t WallClock::NowMillis() {
  const int64_t replaced = g_wallMillis.load(std::memory_order_acquire);
  if (replaced != kSystem) return replaced;
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// INT64_MIN is the sentinel, so that input is stored as INT64_MIN + 1; otherwise Set would act
// like Reset.
void WallClock::Set(int64_t millis) { g_wallMillis.store(millis == kSystem ? kSystem + 1 : millis, std::memory_order_release); }

void WallClock::Reset() { g_wallMillis.store(kSystem, std::memory_order_release); }

ManualWallClock::ManualWallClock(int64_t startMillis) : now_(startMillis) { WallClock::Set(now_); }

ManualWallClock::~ManualWallClock() { WallClock::Reset(); }

void ManualWallClock::SetMillis(int64_t ms) {
  now_ = ms;
  WallClock::Set(now_);
}

}  // namespace engine
