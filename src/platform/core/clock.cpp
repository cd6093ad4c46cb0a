#include "platform/core/clock.hpp"

#include <chrono>
#include <mutex>

namespace engine {

int64_t SteadyClock::NowNanos() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {
std::mutex g_wallMutex;  // guards g_wallSource (read from worker threads too)
std::function<int64_t()> g_wallSource;
}  // namespace

int64_t WallClock::NowMillis() {
  {
    std::lock_guard lock(g_wallMutex);
    if (g_wallSource) return g_wallSource();
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void WallClock::Set(std::function<int64_t()> source) {
  std::lock_guard lock(g_wallMutex);
  g_wallSource = std::move(source);
}

void WallClock::Reset() { Set(nullptr); }

ManualWallClock::ManualWallClock(int64_t startMillis) : now_(startMillis) {
  WallClock::Set([this] { return now_; });
}

ManualWallClock::~ManualWallClock() { WallClock::Reset(); }

}  // namespace engine
