// Whether a splash scene has been created in this run. The SDK start-up
// (TarvelSdk::RuntimeInit) reads it; the application's splash scene derives
// from this class and sets the flag when it is created, so that
// SplashScene::isInitialized names it.
#pragma once

namespace Tarvel {

struct SplashSceneFlag {
  static inline bool isInitialized = false;
};

}  // namespace Tarvel
