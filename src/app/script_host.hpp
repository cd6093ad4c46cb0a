// The script runner's host inside the application: waits run frames of the
// app's loop, taps go through the screen's pointer routing.
#pragma once

#include "app/script_runner.hpp"

namespace app {

class App;

class ScriptHostForApp : public ScriptHost {
 public:
  explicit ScriptHostForApp(App& app) : app_(app) {}
  void RunFrames(int count) override;
  void RunSeconds(double seconds) override;
  void Idle(double seconds) override;
  engine::Result<void> WaitFor(const std::string& path, double seconds) override;
  engine::Result<void> Tap(const std::string& path) override;
  void Focus(bool focused) override;
  void Pause(bool paused) override;
  engine::Result<std::string> ReadLabel(const std::string& path) override;
  engine::Result<void> Screenshot(const std::string& file) override;
  void Log(const std::string& text) override;

 private:
  App& app_;
};

}  // namespace app
