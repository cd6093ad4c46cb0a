// The game's one-time start-up, in its fixed order.
#include "framework/event_manager.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "platform/core/application.hpp"
#include "platform/core/log.hpp"

void GameManager::Init() {
  if (init) return;
  init = true;
  engine::Application::SetTargetFrameRate(60);
  // The in-game debug console shows the runtime's log ring; the application
  // shell owns it, so there is nothing to start here.
  TarvelCommon::EventManager::Init();
  GameConfig::Init();
  GameData::Init();
  if (startSocialPlatform) startSocialPlatform();
  else engine::Log::Message("GameManager: no social-platform service to start");
  upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
  upgradeStepConfigEarningScale = GameConfig::INSTANCE->GetEarningScale();
}
