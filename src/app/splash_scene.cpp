#include "app/splash_scene.hpp"

#include "framework/tarvel_scene_manager.hpp"
#include "game/game_manager.hpp"
#include "platform/core/log.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace Tarvel {

void SplashScene::Awake() { isInitialized = true; }

void SplashScene::Start() {
  TarvelSdk::RuntimeInit();
  StartCoroutine(DelayToLoading());
  GameInit();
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
