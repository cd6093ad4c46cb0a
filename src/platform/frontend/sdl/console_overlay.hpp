// The in-game debug console: the last lines of the log (the application's
// ring sink) over the upper part of the screen, newest at the bottom, errors
// in red; a line longer than the panel is wide goes on in the rows below
// (broken at a space where it can). The back-quote key and F1 toggle it; dev
// builds also get a small corner button that does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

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
  // `text` in rows of at most `columns` characters, joined by newlines
  // (its own newlines kept): broken at the last space of a row (the spaces
  // at a break go), a word longer than a row wherever the row ends. 0
  // columns: as it is.
  static std::string WrapToColumns(const std::string& text, size_t columns);

 private:
  static std::string WrapRow(const std::string& line, size_t columns);

  TextPainter& text_;
  std::shared_ptr<RingSink> lines_;
  bool cornerButton_;
  bool visible_ = false;
};

}  // namespace engine::sdl
