#include "platform/frontend/headless/headless_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/core/application.hpp"

namespace engine {

namespace {

// Frame lengths are kept between a microsecond and an hour: the nanosecond
// sums below then stay far inside 64 bits for any run length.
double SaneFrameSeconds(double s) {
  if (!std::isfinite(s) || s < 1e-6) return 1e-6;
  return std::min(s, 3600.0);
}

}  // namespace

HeadlessLoop::HeadlessLoop(Runtime& runtime, ManualClock& clock, double frameSeconds)
    : runtime_(runtime), manual_(&clock), frameSeconds_(SaneFrameSeconds(frameSeconds)),
      manualStart_(clock.NowNanos()) {}

HeadlessLoop::HeadlessLoop(Runtime& runtime, double frameSeconds)
    : runtime_(runtime), frameSeconds_(SaneFrameSeconds(frameSeconds)) {}

void HeadlessLoop::OneFrame() {
  const int64_t frameNanos = static_cast<int64_t>(std::llround(frameSeconds_ * 1e9));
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
  if (afterFrame_) afterFrame_();
  ++framesRun_;
}

void HeadlessLoop::SetFrameSeconds(double s) {
  frameSeconds_ = SaneFrameSeconds(s);
  if (manual_) {
    manualStart_ = manual_->NowNanos();
    idealNanos_ = 0;
  }
}

// A quit request (a signal, the window closed) ends the runs at the next
// frame, however many were asked for.
void HeadlessLoop::RunFrames(int64_t count) {
  for (int64_t i = 0; i < count && !Application::quitRequested(); ++i) OneFrame();
}

void HeadlessLoop::RunSeconds(double seconds) {
  if (!(seconds > 0)) return;
  const double frames = std::ceil(seconds / frameSeconds_ - 1e-9);
  RunFrames(frames >= 9.0e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(frames));
}

void HeadlessLoop::RunUntil(const std::function<bool()>& stop) {
  while (!Application::quitRequested()) {
    OneFrame();
    if (stop && stop()) break;
  }
}

}  // namespace engine
