// The game's process-wide state that outlives scenes. For now: the cache of
// the current upgrade steps, which the start-up fills right after loading
// the progress record and GameData's upgrade operations refresh. The lift
// cycle and the sale read the cache instead of looking the steps up.
#pragma once

#include <optional>

#include "game/game_config.hpp"

class GameManager {
 public:
  GameManager() = delete;

  // Copies of the steps: absent until the start-up fills them.
  static std::optional<UpgradeStepConfig> upgradeStepConfigLiftingSpeed;
  static std::optional<UpgradeStepConfig> upgradeStepConfigEarningScale;
};
