// The headless status line: once per second of game time, one line on
// standard output with the player's progress, for a person watching a run
// without a window.
#pragma once

#include <string>

#include "platform/core/behaviour.hpp"

namespace app {

// The line for the current state ("" while the game has not started).
std::string DescribeProgress();

class StatusLine : public engine::Behaviour {
 public:
  void Update() override;

 private:
  double nextAt_ = 1.0;
};

}  // namespace app
