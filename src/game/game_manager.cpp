/*
 * Defines the two cached upgrade steps, both empty until first assigned.
 */
#include "game/game_manager.hpp"

std::optional<UpgradeStepConfig> GameManager::upgradeStepConfigLiftingSpeed;
std::optional<UpgradeStepConfig> GameManager::upgradeStepConfigEarningScale;
