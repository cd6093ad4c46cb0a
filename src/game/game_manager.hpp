// The game's process-wide state that outlives scenes: its one-time start-up
// (Init, run by whichever scene asks first: the splash scene, or the game
// scene's controller when the game scene is loaded directly) and the cache of
// the current upgrade steps, which the start-up fills right after loading
// the progress record and GameData's upgrade operations refresh. The lift
// cycle and the sale read the cache instead of looking the steps up.
#pragma once

#include <optional>

#include "game/game_config.hpp"
#include "platform/core/process_state.hpp"

class GameManager {
 public:
  GameManager() = delete;

  // Copies of the steps: absent until the start-up fills them.
  static inline engine::ProcessLocal<std::optional<UpgradeStepConfig>> upgradeStepConfigLiftingSpeed{};
  static inline engine::ProcessLocal<std::optional<UpgradeStepConfig>> upgradeStepConfigEarningScale{};

  // Once per process: frame rate, debug console, event catalogue,
  // configuration, progress record, social-platform service, step cache.
  // Later calls return at once. A step that fails (a configuration the game
  // cannot run on) raises to the caller and leaves the start-up marked done,
  // as a crashed start-up would.
  static void Init();

 private:
  static inline engine::ProcessLocal<bool> init{false};
};
