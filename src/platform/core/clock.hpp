// Injectable clocks. The monotonic clock paces frames (steady for players,
// manual for tests and fast runs); the wall clock gives UTC milliseconds.
#pragma once

#include <cstdint>

namespace engine {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual int64_t NowNanos() const = 0;
};

class SteadyClock : public MonotonicClock {
 public:
  int64_t NowNanos() const override;
};

// Moves only when told to: tests and the fast headless run.
class ManualClock : public MonotonicClock {
 public:
  int64_t NowNanos() const override { return now_; }
  void AdvanceNanos(int64_t ns) { now_ += ns; }
  void AdvanceSeconds(double s) { now_ += static_cast<int64_t>(s * 1e9 + 0.5); }

 private:
  int64_t now_ = 0;
};

// UTC milliseconds since 1970. The system clock unless replaced by a value
// that moves only when told to (tests, and fast runs where the main loop moves
// it with the frames). The replacement is one atomic: NowMillis is safe on any
// thread (the network, the analytics workers) and calls nothing under a lock.
class WallClock {
 public:
  static int64_t NowMillis();
  // From now on NowMillis reads `millis` until the next Set or Reset.
  static void Set(int64_t millis);
  // Back to the system clock.
  static void Reset();
};

// A wall clock that tests set and advance by hand; it replaces the process's
// wall clock for its lifetime.
class ManualWallClock {
 public:
  explicit ManualWallClock(int64_t startMillis = 1'767'225'600'000);  // 2026-01-01 UTC
  ~ManualWallClock();
  ManualWallClock(const ManualWallClock&) = delete;
  ManualWallClock& operator=(const ManualWallClock&) = delete;
  void AdvanceMillis(int64_t ms) { SetMillis(now_ + ms); }
  void SetMillis(int64_t ms);
  int64_t NowMillis() const { return now_; }

 private:
  int64_t now_;
};

}  // namespace engine
