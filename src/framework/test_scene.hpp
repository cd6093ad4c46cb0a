// The component of the framework's test scene: its one button does nothing.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"

namespace TarvelCommon {

class TestScene : public engine::Behaviour {
 public:
  engine::Ref<engine::Button> btnTest;

  void Awake() override;
};

}  // namespace TarvelCommon
