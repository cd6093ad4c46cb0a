#include "platform/frontend/sdl/console_overlay.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"

namespace engine::sdl {

namespace {

constexpr float kPanelShare = 0.45f;  // of the screen's height, from the top
constexpr int kFontSize = 20;  // 10 pixels in the smallest window
constexpr Color kPanel = Color::Hex(0x05070A, 0.82f);
constexpr Color kButton = Color::Hex(0x05070A, 0.45f);
constexpr Color kInk = Color::Hex(0xE6E9EE);

Color LineColor(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return Color::Hex(0xFF6B6B);
    case LogLevel::Exception: return Color::Hex(0xFFA94D);
    case LogLevel::Message: break;
  }
  return kInk;
}

// UTF-8 bytes that continue a character.
bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string ConsoleOverlay::WrapToColumns(const std::string& text, size_t columns) {
  if (columns == 0) return text;
  std::string out;
  for (size_t from = 0; from <= text.size();) {
    const size_t newline = std::min(text.find('\n', from), text.size());
    if (from > 0) out += '\n';
    out += WrapRow(text.substr(from, newline - from), columns);
    from = newline + 1;
  }
  return out;
}

std::string ConsoleOverlay::WrapRow(const std::string& line, size_t columns) {
  std::string out;
  size_t start = 0;  // of the row being filled, in `line`
  while (start < line.size()) {
    // The bytes of the next `columns` characters, and the last space among them.
    size_t end = start, count = 0, lastSpace = std::string::npos;
    while (end < line.size() && count < columns) {
      if (line[end] == ' ') lastSpace = end;
      ++end;
      while (end < line.size() && Continues(line[end])) ++end;
      ++count;
    }
    if (end >= line.size()) {
      out.append(line, start, std::string::npos);
      break;
    }
    // Break at a space that leaves something on the row, else anywhere.
    const bool atSpace = line[end] == ' ' || (lastSpace != std::string::npos && lastSpace > start);
    const size_t cut = line[end] == ' ' ? end : atSpace ? lastSpace : end;
    out.append(line, start, cut - start);
    out += '\n';
    start = cut;
    while (start < line.size() && line[start] == ' ') ++start;  // a break eats its spaces
  }
  return out;
}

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
    TextStyle style{Color::Hex(0xFFFFFF, 0.9f), kFontSize, true, false};
    FontFace mono = FontFace::Mono;
    const TextLayout& label = text_.Layout({{">_", style}}, u, 0, 1, &mono);
    text_.Draw(target, label, TextBox{b.x, b.y, b.w, b.h, 1}, TextAlignment::MiddleCenter);
  }
  if (!visible_) return;

  float panelHeight = h * kPanelShare;
  float bottom = h - panelHeight;
  target.FillRect(0, bottom, w, panelHeight, kPanel);
  target.FillRect(0, bottom, w, 2 * u, Color::Hex(0x4F5B6B));
  if (!lines_) return;

  std::vector<LogLine> lines = lines_->Lines();
  float margin = 10 * u;
  float y = bottom + margin;
  FontFace mono = FontFace::Mono;
  // Every character of the mono face is as wide as this one: a line breaks
  // into rows that fit, at a space where it can, anywhere in a long word.
  const TextLayout& one = text_.Layout({{"M", TextStyle{kInk, kFontSize, false, false}}}, u, 0, 1, &mono);
  const float usable = w - 2 * margin;
  const size_t columns = one.width > 0 ? std::max<size_t>(1, static_cast<size_t>(usable / one.width)) : 0;
  for (auto it = lines.rbegin(); it != lines.rend() && y < h - margin; ++it) {
    TextStyle style{LineColor(it->level), kFontSize, false, false};
    const TextLayout& layout = text_.Layout({{WrapToColumns(it->text, columns), style}}, u, usable, 1, &mono);
    text_.Draw(target, layout, TextBox{margin, y, w - 2 * margin, layout.height, 1}, TextAlignment::LowerLeft);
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
