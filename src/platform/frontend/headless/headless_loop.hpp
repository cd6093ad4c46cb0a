// The frame loop without a window. On a manual clock each frame advances the
// clock by the frame length (tests, bots, fast runs); on a steady clock the
// loop paces frames to real time at the target frame rate.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/clock.hpp"
#include "platform/core/runtime.hpp"

namespace engine {

class HeadlessLoop {
 public:
  // Fast mode: frames back to back on `clock`, each `frameSeconds` long
  // (kept between a microsecond and an hour).
  HeadlessLoop(Runtime& runtime, ManualClock& clock, double frameSeconds);
  // Paced mode: real time on a steady clock.
  HeadlessLoop(Runtime& runtime, double frameSeconds);

  // Both stop early at a quit request.
  void RunFrames(int64_t count);
  // Runs whole frames until `seconds` of frame time have passed.
  void RunSeconds(double seconds);
  // Runs until `stop` says so (checked after every frame) or the application
  // asks to quit.
  void RunUntil(const std::function<bool()>& stop);

  // Called after every frame; a fast run waits here for the work the frame
  // gave the service threads, so its results (and its log lines) come at the
  // same game time on every run.
  void SetAfterFrame(std::function<void()> settle) { afterFrame_ = std::move(settle); }

  double frameSeconds() const { return frameSeconds_; }
  void SetFrameSeconds(double s);
  int64_t framesRun() const { return framesRun_; }

 private:
  void OneFrame();
  Runtime& runtime_;
  ManualClock* manual_ = nullptr;
  double frameSeconds_;
  int64_t framesRun_ = 0;
  int64_t nextDeadline_ = 0;
  int64_t manualStart_ = 0;
  double idealNanos_ = 0;
  std::function<void()> afterFrame_;
};

}  // namespace engine
