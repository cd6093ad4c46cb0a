// One floating text of the strength pool: shown at a random spot near its
// parent's origin, it rises and hides itself after a second.
#pragma once

#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/text.hpp"

class ItemTextFx : public engine::Behaviour {
 public:
  static constexpr float RANGE_X = 200;
  static constexpr float RANGE_Y = 300;
  static constexpr float RISE = 50;
  static constexpr float RISE_SECONDS = 1;

  engine::Ref<engine::Text> textValue;

  // An entry that is still rising gets a second movement; whichever ends
  // first hides it.
  void Show(const std::string& text);
  void SetText(const std::string& text);
};
