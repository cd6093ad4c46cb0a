// Starts the social-platform service once per run and reports every
// application activation to it; while the service's own screens cover the
// game, the game's scaled time stops (time scale 0). Made on demand through
// Singleton: the game's start-up asks for the instance and calls Init, and
// the instance's creation does the work.
#pragma once

#include "framework/singleton.hpp"

namespace Tarvel {

class FacebookSdk : public TarvelCommon::Singleton<FacebookSdk> {
 public:
  // Asking for the instance is what starts the service.
  void Init() override {}
  void Awake() override;

  // The service's init-complete callback.
  void InitCallback();
  // The service's hide-game callback.
  void OnHideGame(bool isGameShown);
};

}  // namespace Tarvel
