// Tells the game server the player's best height, as the property
// "bestHeightFt" that its boards rank by: while connected, when the best has
// grown, at most once every MIN_INTERVAL seconds of real time; and at once
// when the application loses focus or is paused (a phone may end it there;
// the client keeps an emit made offline for the next connection). After
// every new connection the best is sent again, so a server that lost the
// player, or a new player record, learns it. A send counts only while the
// SDK is open for requests (TarvelSdk::UpdateUserInfo drops it otherwise);
// until then the height waits. It also logs each milestone the best passes
// in this run (EconomyLog::BestHeight). Sits on the game controller's
// object; main thread only.
#pragma once

#include <cstdint>

#include "platform/core/behaviour.hpp"

class BestHeightReporter : public engine::Behaviour {
 public:
  static constexpr float MIN_INTERVAL = 10;
  static constexpr const char* PROPERTY = "bestHeightFt";

  void Update() override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationPause(bool paused) override;

  // The best height last handed to the SDK; -1 before the first.
  int64_t LastSent() const { return lastSent; }

 private:
  // Sends the best when it is above the last sent one and `due`; true when sent.
  bool SendIfGrown(bool due);

  int64_t lastSent = -1;
  int64_t milestoneBest = -1;  // the best the milestones were counted up to; -1 before the first frame
  double lastSentAt = 0;
  bool sentOnce = false;
  bool wasConnected = false;
};
