// The autoplay bot (--autoplay): plays as a sensible player would, only
// through taps on the screen (the pointer routing decides what they reach):
// lifts as soon as each wait begins, sells when the coins would then buy the
// cheapest next thing, buys the next item and upgrade steps when
// affordable, takes the boosts and accepts the offers.
#pragma once

#include <cstdint>

#include "platform/core/behaviour.hpp"

class GameController;
namespace engine::standins {
class AdMediation;
}

namespace app {

class AutoPlayer : public engine::Behaviour {
 public:
  // Seconds of game time between two decisions (lifting is checked every frame).
  float decisionInterval = 0.25f;

  AutoPlayer();

  void Update() override;

  int64_t taps() const { return taps_; }

 private:
  // True while a popup is up; acts on it when `act`.
  bool HandlePopups(bool act);
  void Lift(GameController& controller);
  void Decide(GameController& controller);
  bool Tap(engine::Behaviour* control);

  static constexpr double kBoostRetrySeconds = 20;
  // The service object lives as long as the process (looked up once).
  engine::standins::AdMediation& ads_;
  double nextDecision_ = 0;
  double nextBoostTry_ = 0;
  double lastSale_ = 0;
  int64_t taps_ = 0;
};

}  // namespace app
