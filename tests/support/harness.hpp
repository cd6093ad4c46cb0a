// The headless test harness: a runtime on a manual clock, a fresh data
// directory (with its own preference store), a captured log, and
// frame/second stepping.
#pragma once

#include <memory>
#include <string>

#include "log_capture.hpp"
#include "platform/core/application.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"
#include "platform/frontend/headless/headless_loop.hpp"
#include "test_paths.hpp"

namespace testsupport {

class Harness {
 public:
  explicit Harness(double frameSeconds = 1.0 / 60.0);
  ~Harness();

  engine::Runtime& runtime() { return *runtime_; }
  engine::ManualClock& clock() { return clock_; }
  LogCapture& log() { return log_; }
  const std::filesystem::path& dataDir() const { return dataDir_.Path(); }

  void Frames(int count) { loop_->RunFrames(count); }
  void Seconds(double seconds) { loop_->RunSeconds(seconds); }
  void SetFrameSeconds(double s) { loop_->SetFrameSeconds(s); }
  void Pause(bool paused) { runtime_->SendPause(paused); }
  void Focus(bool focused) { runtime_->SendFocus(focused); }
  void Quit() { runtime_->SendQuit(); }

  // Builds objects as a template builder would: creation steps run on return.
  template <class F>
  engine::GameObject* Build(F&& builder) {
    return runtime_->Instantiate(std::forward<F>(builder));
  }

 private:
  TempDir dataDir_;
  LogCapture log_;
  engine::ManualClock clock_;
  std::unique_ptr<engine::Runtime> runtime_;
  std::unique_ptr<engine::HeadlessLoop> loop_;
};

}  // namespace testsupport
