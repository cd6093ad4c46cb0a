// The social-platform stand-in's own screen (services/social_platform.hpp)
// while it covers the game: a full-screen sheet with a close control. F2
// opens and closes it by hand, as QA would raise the service's hide-game
// notification. While it is up it takes every press.
#pragma once

#include "platform/core/math.hpp"
#include "platform/frontend/sdl/ad_overlay.hpp"

namespace engine::sdl {

class DrawTarget;
class TextPainter;

class SocialOverlay {
 public:
  explicit SocialOverlay(TextPainter& text) : text_(text) {}

  static bool Showing();
  void Draw(const DrawTarget& target);
  // True when it took the press; the release of a press on the close
  // control closes the screen.
  bool Press(const DrawTarget& target, Vector2 point);
  void Release(const DrawTarget& target, Vector2 point);
  static ScreenRect CloseControl(const DrawTarget& target);

 private:
  TextPainter& text_;
  bool holdingClose_ = false;
};

}  // namespace engine::sdl
