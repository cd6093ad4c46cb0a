// Whether a splash scene has been created in this run. The SDK start-up
// (TarvelSdk::RuntimeInit) reads it; the application's splash scene derives
// from this class and sets the flag when it is created, so that
// SplashScene::isInitialized names it.
#pragma once

#include "platform/core/process_state.hpp"

namespace Tarvel {

struct SplashSceneFlag {
  static inline engine::ProcessLocal<bool> isInitialized{false};
};

}  // namespace Tarvel
