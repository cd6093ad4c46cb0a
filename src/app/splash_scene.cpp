#include "app/splash_scene.hpp"

#include <algorithm>
#include <exception>

#include "framework/tarvel_scene_manager.hpp"
#include "game/game_manager.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "telemetry/sdk_start.hpp"

namespace Tarvel {

// An error of the SDK start-up (a bad version text, a service that refuses
// its configuration) closes the SDK for the run, as the start-up itself
// says; the game plays on without it, so the splash still switches.
void SplashScene::Start() {
  try {
    Sdk::Start(sdkOptions);
  } catch (const std::exception& e) {
    engine::Log::Error("SplashScene: the SDK start-up failed, the game plays on without it: " +
                       engine::Log::Describe(e));
  }
  servicesStarted = true;
  loadingStart = engine::Time::timeAsDouble();
  StartCoroutine(DelayToLoading());
  GameInit();
}

float SplashScene::Progress() const {
  if (switchAsked) return 1;
  float done = (servicesStarted ? 0.2f : 0) + (_initComplete ? 0.2f : 0);
  if (loadingStart >= 0 && timeLoading > 0) {
    const double waited = (engine::Time::timeAsDouble() - loadingStart) / timeLoading;
    done += 0.55f * static_cast<float>(std::clamp(waited, 0.0, 1.0));
  }
  return done;
}

void SplashScene::Update() {
  if (!_loadingComplete || !_initComplete) return;
  _loadingComplete = false;
  _initComplete = false;
  SceneManager* switcher = SceneManager::INSTANCE.Get();
  if (!switcher) {
    engine::Log::Error("SplashScene: no scene switcher in the scene, cannot load \"" + nextScene + "\"");
    return;
  }
  switchAsked = true;
  switcher->ChangeScene(nextScene);
}

void SplashScene::GameInit() {
  GameManager::Init();
  _initComplete = true;
}

engine::Routine SplashScene::DelayToLoading() {
  co_await engine::WaitForSeconds{timeLoading};
  _loadingComplete = true;
}

}  // namespace Tarvel
