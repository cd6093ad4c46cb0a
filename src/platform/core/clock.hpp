// Injectable clocks. The monotonic clock paces frames (steady for players,
// manual for tests and fast runs); the wall clock gives UTC milliseconds.
#pragma once

#include <cstdint>
#include <functional>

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

// UTC milliseconds since 1970. The system clock unless replaced (tests, fast
// runs where wall time moves with game frames).
class WallClock {
 public:
  static int64_t NowMillis();
  static void Set(std::function<int64_t()> source);
  static void Reset();
};

// A wall clock that tests set and advance by hand.
class ManualWallClock {
 public:
  explicit ManualWallClock(int64_t startMillis = 1'767'225'600'000);  // 2026-01-01 UTC
  ~ManualWallClock();
  void AdvanceMillis(int64_t ms) { now_ += ms; }
  void SetMillis(int64_t ms) { now_ = ms; }
  int64_t NowMillis() const { return now_; }

 private:
  int64_t now_;
};

}  // namespace engine
