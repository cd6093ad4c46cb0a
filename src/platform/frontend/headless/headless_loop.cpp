#include "platform/frontend/headless/headless_loop.hpp"

#include <cmath>
#include <thread>

#include "platform/core/application.hpp"

namespace engine {

HeadlessLoop::HeadlessLoop(Runtime& runtime, ManualClock& clock, double frameSeconds)
    : runtime_(runtime), manual_(&clock), frameSeconds_(frameSeconds), manualStart_(clock.NowNanos()) {}

HeadlessLoop::HeadlessLoop(Runtime& runtime, double frameSeconds) : runtime_(runtime), frameSeconds_(frameSeconds) {}

void HeadlessLoop::OneFrame() {
  int64_t frameNanos = static_cast<int64_t>(std::llround(frameSeconds_ * 1e9));
  if (manual_) {
    // Advance to the ideal frame boundary, so rounding never accumulates.
    idealNanos_ += frameSeconds_ * 1e9;
    int64_t target = manualStart_ + std::llround(idealNanos_);
    manual_->AdvanceNanos(target - manual_->NowNanos());
  } else {
    int64_t now = runtime_.clock().NowNanos();
    if (nextDeadline_ == 0) nextDeadline_ = now;
    if (now < nextDeadline_) std::this_thread::sleep_for(std::chrono::nanoseconds(nextDeadline_ - now));
    nextDeadline_ += frameNanos;
    // Fell far behind (a stall): do not try to catch up frame by frame.
    if (runtime_.clock().NowNanos() - nextDeadline_ > 10 * frameNanos) nextDeadline_ = runtime_.clock().NowNanos();
  }
  runtime_.Frame();
  ++framesRun_;
}

void HeadlessLoop::SetFrameSeconds(double s) {
  frameSeconds_ = s;
  if (manual_) {
    manualStart_ = manual_->NowNanos();
    idealNanos_ = 0;
  }
}

void HeadlessLoop::RunFrames(int count) {
  for (int i = 0; i < count; ++i) OneFrame();
}

void HeadlessLoop::RunSeconds(double seconds) {
  int frames = static_cast<int>(std::ceil(seconds / frameSeconds_ - 1e-9));
  RunFrames(frames);
}

void HeadlessLoop::RunUntil(const std::function<bool()>& stop) {
  while (!Application::quitRequested()) {
    OneFrame();
    if (stop && stop()) break;
  }
}

}  // namespace engine
