// The framework's scene switcher, made on demand through INSTANCE() and kept
// across scene changes. Its creation step replaces BaseInstance's, so an
// object made otherwise is not registered as the instance.
#pragma once

#include "framework/scene_switching.hpp"
#include "framework/singleton.hpp"

namespace TarvelCommon {

class SceneManager : public SceneSwitching<BaseInstance<SceneManager>> {
 public:
  void Awake() override;
};

}  // namespace TarvelCommon
