/*
 * Paints the console's corner button and, when the console is visible, a panel with the log lines.
 * The button is drawn first and does not depend on the panel, so it can open a hidden console.
 * Lines are laid out from the newest upwards until the panel is full.
 */
#include "platform/frontend/sdl/console_overlay.hpp"

#include <vector>

#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"

namespace engine::sdl {

namespace {

constexpr float kPanelShare = 0.45f;  // of the screen's height, from the top
constexpr int kFontSize = 19;
constexpr Color kPanel = Color::Hex(0x05070A, 0.82f);
constexpr Color kButton = Color::Hex(0x05070A, 0.45f);

Color LineColor(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return Color::Hex(0xFF6B6B);
    case LogLevel::Exception: return Color::Hex(0xFFA94D);
    case LogLevel::Message: break;
  }
  return Color::Hex(0xE6E9EE);
}

}  // namespace

ScreenRect ConsoleOverlay::CornerButton(const DrawTarget& target) {
  float u = target.unit();
  // The lower-left corner, left of where a bottom banner begins.
  return {4 * u, 4 * u, 34 * u, 34 * u};
}

void ConsoleOverlay::Draw(const DrawTarget& target) {
  const float u = target.unit();
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  if (cornerButton_) {
    ScreenRect b = CornerButton(target);
    target.FillRect(b.x, b.y, b.w, b.h, kButton);
    TextStyle style{Color::Hex(0xFFFFFF, 0.9f), 18, true, false};
    FontFace mono = FontFace::Mono;
    const TextLayout& label = text_.Layout({{">_", style}}, u, 0, 1, &mono);
    text_.Draw(target, label, TextBox{b.x, b.y, b.w, b.h, 1}, TextAlignment::MiddleCenter);
  }
  if (!visible_) return;

  float panelHeight = h * kPanelShare;
  float bottom = h - panelHeight;
  target.FillRect(0, bottom, w, panelHeight, kPanel);
  target.FillRect(0, bottom, w, 2 * u, Color::Hex(0x4F5B6B));
  // Without a sink the panel stays empty.
  if (!lines_) return;

  std::vector<LogLine> lines = lines_->Lines();
  float margin = 10 * u;
  // With a height of 1280 and a unit of 1 the panel starts at 704, the newest line at 714, and no
  // further line is begun once y reaches 1270.
  float y = bottom + margin;
  FontFace mono = FontFace::Mono;
  for (auto it = lines.rbegin(); it != lines.rend() && y < h - margin; ++it) {
    TextStyle style{LineColor(it->level), kFontSize, false, false};
    const TextLayout& layout = text_.Layout({{it->text, style}}, u, w - 2 * margin, 1, &mono);
    text_.Draw(target, layout, TextBox{margin, y, w - 2 * margin, layout.height, 1}, TextAlignment::LowerLeft);
    // Moving on by the measured height lets a taller entry push the older ones up instead of
    // covering them.
    y += layout.height + 2 * u;
  }
}

bool ConsoleOverlay::Press(const DrawTarget& target, Vector2 point) {
  // Without a corner button the press is left for others, even on its place.
  if (!cornerButton_ || !CornerButton(target).Contains(point)) return false;
  Toggle();
  return true;
}

}  // namespace engine::sdl
