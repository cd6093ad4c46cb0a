// The game's one-time start-up, in its fixed order.
#include "framework/event_manager.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "platform/core/application.hpp"
#include "telemetry/facebook_sdk.hpp"

void GameManager::Init() {
  if (init) return;
  init = true;
  engine::Application::SetTargetFrameRate(60);
  // The in-game debug console shows the runtime's log ring; the application
  // shell owns it, so there is nothing to start here.
  TarvelCommon::EventManager::Init();
  GameConfig::Init();
  GameData::Init();
  // Asking for the instance starts the service; none is given once the
  // application is quitting.
  if (Tarvel::FacebookSdk* facebook = Tarvel::FacebookSdk::Instance()) facebook->Init();
  upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
  upgradeStepConfigEarningScale = GameConfig::INSTANCE->GetEarningScale();
}
