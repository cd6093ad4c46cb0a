// One floating text of the strength pool: shown at the spot its pool picks
// near the pool's origin, it rises and hides itself after a second.
#pragma once

#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/text.hpp"

class ItemTextFx : public engine::Behaviour {
 public:
  static constexpr float RANGE_X = 200;
  static constexpr float RANGE_Y = 300;
  static constexpr float RISE = 50;
  static constexpr float RISE_SECONDS = 1;

  engine::Ref<engine::Text> textValue;

  // Starts at `start` (in the pool's units); an entry still rising starts
  // over from there, its earlier movement dropped.
  void Show(const std::string& text, engine::Vector2 start);
  // Hides at once, the movement dropped.
  void Hide();
  void SetText(const std::string& text);
  bool IsShowing() const;
};
