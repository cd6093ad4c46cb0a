// The splash scene's controller: starts the SDK's services and the game's
// one-time start-up, waits the loading time, then asks the scene switcher
// for the next scene.
#pragma once

#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/routine.hpp"
#include "telemetry/sdk_start.hpp"

namespace Tarvel {

class SplashScene : public engine::Behaviour {
 public:
  float timeLoading = 3;
  std::string nextScene = "Game";
  // The game's own start of the SDK (the splash content sets them).
  Tarvel::SdkOptions sdkOptions;

  void Start() override;
  void Update() override;

  bool loadingComplete() const { return _loadingComplete; }
  bool initComplete() const { return _initComplete; }
  // How far the loading has come, 0 to 1, for the loading bar: the
  // services' start-up and the game's, then the loading time, then the
  // switch to the next scene.
  float Progress() const;

 private:
  void GameInit();
  engine::Routine DelayToLoading();

  bool _loadingComplete = false;
  bool _initComplete = false;
  bool servicesStarted = false;
  bool switchAsked = false;
  double loadingStart = -1;  // game time the loading wait began
};

}  // namespace Tarvel
