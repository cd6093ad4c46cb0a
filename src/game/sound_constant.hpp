// Names of the game's sounds, as passed to the sound manager.
#pragma once

class SoundConstant {
 public:
  SoundConstant() = delete;

  static constexpr const char* MUSIC = "Music";                   // background music of the game scene
  static constexpr const char* COIN_COLLECTED = "CoinCollected";  // the coin flight after a sale
  static constexpr const char* LIFT = "Lift";                     // every lift
};
