// The in-game debug console: the last lines of the log (the application's
// ring sink) over the upper part of the screen, newest at the bottom, errors
// in red. The back-quote key and F1 toggle it; dev builds also get a small
// corner button that does.
#pragma once

#include <memory>

#include "platform/core/log.hpp"
#include "platform/core/math.hpp"
#include "platform/frontend/sdl/ad_overlay.hpp"

namespace engine::sdl {

class DrawTarget;
class TextPainter;

class ConsoleOverlay {
 public:
  ConsoleOverlay(TextPainter& text, std::shared_ptr<RingSink> lines, bool cornerButton)
      : text_(text), lines_(std::move(lines)), cornerButton_(cornerButton) {}

  bool visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  void Toggle() { visible_ = !visible_; }
  bool hasCornerButton() const { return cornerButton_; }

  void Draw(const DrawTarget& target);
  // A press on the corner button toggles the console (true: taken).
  bool Press(const DrawTarget& target, Vector2 point);
  static ScreenRect CornerButton(const DrawTarget& target);

 private:
  TextPainter& text_;
  std::shared_ptr<RingSink> lines_;
  bool cornerButton_;
  bool visible_ = false;
};

}  // namespace engine::sdl
