// A fast run's frames go back to back in game time, while the game server
// answers in real time: without waiting, whether a fast run's reports reach
// the server would depend on how fast the machine runs frames. So a fast run
// waits, in real time and bounded, at the two moments that decide it:
// - after the frame that opened the connection, for the first connection
//   attempt's outcome (introduced, or failed);
// - at quit, after the quit notifications and before the connection closes,
//   for the server to acknowledge what it was sent.
// Each wait is at most kBudget; giving up is one log line, and the outbox
// keeps whatever was not acknowledged for the next run. A run in real time
// waits at quit too, for at most kRealTimeQuitBudget: the session its quit
// reports usually is acknowledged in milliseconds, and then needs no next
// run. Main thread.
#pragma once

#include <chrono>

namespace app {

class NetworkPacing {
 public:
  static constexpr std::chrono::seconds kBudget{5};
  static constexpr std::chrono::seconds kRealTimeQuitBudget{1};

  // After every frame of a fast run.
  void AfterFrame();
  // At quit, before the connection closes.
  void BeforeQuit(bool fast);

 private:
  bool firstAttemptDone_ = false;
};

}  // namespace app
