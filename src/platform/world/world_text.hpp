// Text placed in the world (the height label over the character's head). It
// faces the camera; the line height is characterSize world units at the
// object's scale, so scaling the object scales the text. fontSize is the
// resolution the front-end rasterises it at.
#pragma once

#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/ui/rich_text.hpp"

namespace engine {

class WorldText : public Behaviour {
 public:
  std::string text;
  int fontSize = 48;
  float characterSize = 0.25f;
  Color color = Color::White();
  TextAlignment alignment = TextAlignment::LowerCenter;

  // World units per line, with the object's scale.
  float worldLineHeight() const;
};

}  // namespace engine
