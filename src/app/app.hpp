// The application: start-up, the main loop (headless paced, headless fast, or
// a window), scripted play, and a clean quit.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "app/command_line.hpp"
#include "app/network_pacing.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/frontend/headless/headless_loop.hpp"

namespace engine {
class InstanceLock;
}

namespace app {

// The application will not start: another copy holds the data folder, the
// saved game cannot be read (starting would play a fresh game over it), or
// (without a window) the game asset is missing or damaged.
// main() prints the message and exits with the code (3).
class StartupRefused : public std::runtime_error {
 public:
  StartupRefused(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class App {
 public:
  // The game's lock in its data folder: one copy per folder.
  static constexpr const char* kLockFileName = "tarvel-lift.lock";
  // The game's window title (the SDK is told it too).
  static constexpr const char* kWindowTitle = "Tarvel Lift";

  // Throws StartupRefused (see above).
  explicit App(AppOptions options);
  ~App();
  // Runs until quit, the end of --seconds, or the end of a script. Returns
  // the process exit code: 0 normal, 1 failed script.
  int Run();

  engine::Runtime& runtime() { return *runtime_; }
  engine::HeadlessLoop& loop() { return *loop_; }
  const AppOptions& options() const { return options_; }
  std::shared_ptr<engine::RingSink> consoleLines() const { return ring_; }

 private:
  void SetUpPaths();
  void SetUpLog();
  void SetUpClocks();
  void LockDataFolder();
  void OpenStore();
  void MoveSaveAside();
  void CheckGameAsset();
  void RemoveLogSinks();
  int RunScript();
  void RunFreely();
  void ShutDown();
  // Once constructed, the application shuts down when its thread exits, if
  // it is still alive then (see app.cpp).
  void ShutDownAtExitIfAlive();
  static void ShutDownAtExit();

  AppOptions options_;
  std::unique_ptr<engine::InstanceLock> lock_;
  std::shared_ptr<engine::RingSink> ring_;
  std::shared_ptr<engine::LogSink> stderrSink_;
  std::shared_ptr<engine::LogSink> fileSink_;
  std::unique_ptr<engine::MonotonicClock> clock_;
  engine::ManualClock* manualClock_ = nullptr;
  NetworkPacing networkPacing_;  // a fast run's waits for the game server
  int64_t fastWallStart_ = 0;  // real time at the start-up of a fast run
  std::unique_ptr<engine::Runtime> runtime_;
  std::unique_ptr<engine::HeadlessLoop> loop_;
  bool shutDown_ = false;
  std::string startupError_;  // a window shows it instead of the game
};

// SIGINT and SIGTERM ask the application to quit at the next frame (a fast
// run, a script's wait, the window's loop); Run then shuts down as usual and
// returns 128 + the signal's number.
void InstallQuitSignals();
// The signal that asked to quit, or 0.
int QuitSignal();

}  // namespace app
