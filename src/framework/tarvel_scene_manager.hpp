// The scene switcher the splash scene uses: a component of the scene that
// publishes itself as INSTANCE when it is created (the last one created
// wins). It goes with its scene.
#pragma once

#include "framework/scene_switching.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

namespace Tarvel {

class SceneManager : public TarvelCommon::SceneSwitching<engine::Behaviour> {
 public:
  static inline engine::ProcessLocal<engine::Ref<SceneManager>> INSTANCE{};

  void Awake() override { INSTANCE = this; }
};

}  // namespace Tarvel
