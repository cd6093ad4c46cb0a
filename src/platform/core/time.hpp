// Frame time as game code reads it. The runtime advances it once per frame.
// Times are kept as doubles (no drift over long runs) and read as 32-bit
// floats of seconds since start.
#pragma once

#include "platform/core/process_state.hpp"

#include <cstdint>

namespace engine {

namespace detail {
struct TimeState {
  double deltaTime = 0;
  double unscaledDeltaTime = 0;
  double time = 0;
  double unscaledTime = 0;
  double fixedAccumulator = 0;
  float fixedDeltaTime = 0.02f;
  float timeScale = 1;
  int64_t frameCount = 0;
  bool inFixedStep = false;
  int64_t fixedStepCount = 0;
};
}  // namespace detail

class Time {
 public:
  static constexpr double kMaximumDeltaTime = 1.0 / 3.0;

  // Scaled and capped; the fixed step's length inside a fixed step.
  static float deltaTime() { return s_.inFixedStep ? s_.fixedDeltaTime : static_cast<float>(s_.deltaTime); }
  static float unscaledDeltaTime() { return static_cast<float>(s_.unscaledDeltaTime); }
  static float time() { return static_cast<float>(s_.time); }                  // scaled seconds
  static float unscaledTime() { return static_cast<float>(s_.unscaledTime); }  // real seconds
  static double timeAsDouble() { return s_.time; }
  static double unscaledTimeAsDouble() { return s_.unscaledTime; }
  static float fixedDeltaTime() { return s_.fixedDeltaTime; }
  static float timeScale() { return s_.timeScale; }
  // 0 stops scaled time (and so scaled routines and tweens); frames go on.
  static void SetTimeScale(float scale) { s_.timeScale = scale < 0 ? 0 : scale; }
  static int64_t frameCount() { return s_.frameCount; }
  static bool inFixedStep() { return s_.inFixedStep; }
  static int64_t fixedStepCount() { return s_.fixedStepCount; }

 private:
  friend class Runtime;
  using State = detail::TimeState;
  static inline engine::ProcessLocal<State> s_{};
};

}  // namespace engine
