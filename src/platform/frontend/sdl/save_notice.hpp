// A small notice along the top of the window while the preference store is
// not saving the player's progress (full disk, read-only folder, ...): one
// line saying so and why. It goes when saving works again. It takes no
// input; the game below stays playable.
#pragma once

#include "platform/core/math.hpp"
#include "platform/frontend/sdl/ad_overlay.hpp"

namespace engine::sdl {

class DrawTarget;
class TextPainter;

class SaveNotice {
 public:
  explicit SaveNotice(TextPainter& text) : text_(text) {}
  // Draws the notice when the default store is not saving; nothing otherwise.
  void Draw(const DrawTarget& target);
  // Where the notice goes on this target (taller when its text needs two lines).
  static ScreenRect Area(const DrawTarget& target);

 private:
  TextPainter& text_;
};

}  // namespace engine::sdl
