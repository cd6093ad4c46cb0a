#include "platform/frontend/sdl/social_overlay.hpp"

#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/standins/social_platform.hpp"

namespace engine::sdl {

namespace {

constexpr Color kSheet = Color::Hex(0xF0F2F5);
constexpr Color kHeader = Color::Hex(0x3B5998);
constexpr Color kInk = Color::Hex(0x1C1E21);

}  // namespace

bool SocialOverlay::Showing() { return standins::SocialPlatform::IsOwnScreenShown(); }

ScreenRect SocialOverlay::CloseControl(const DrawTarget& target) {
  float u = target.unit();
  // Half of the 420 unit width is taken off the centre. y counts upwards from the bottom edge.
  return {static_cast<float>(target.width()) * 0.5f - 210 * u, 140 * u, 420 * u, 96 * u};
}

void SocialOverlay::Draw(const DrawTarget& target) {
  if (!Showing()) return;
  const float u = target.unit();
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  target.FillRect(0, 0, w, h, kSheet);
  target.FillRect(0, h - 150 * u, w, 150 * u, kHeader);
  auto label = [&](const std::string& text, int size, Color color, ScreenRect box, bool bold) {
    const TextLayout& layout = text_.Layout({{text, TextStyle{color, size, bold, false}}}, u, box.w, 1);
    text_.Draw(target, layout, TextBox{box.x, box.y, box.w, box.h, 1}, TextAlignment::MiddleCenter);
  };
  label("Social platform", 48, Color::White(), {0, h - 150 * u, w, 150 * u}, true);
  label("The service's own screen covers the game.", 30, kInk, {40 * u, h * 0.5f, w - 80 * u, 80 * u}, false);
  label("The game is paused until it closes.", 30, kInk, {40 * u, h * 0.5f - 70 * u, w - 80 * u, 80 * u}, false);
  ScreenRect close = CloseControl(target);
  target.FillRect(close.x, close.y, close.w, close.h, holdingClose_ ? Color::Hex(0x2D4373) : kHeader);
  label("Back to the game", 32, Color::White(), {close.x + 32 * u, close.y, close.w - 64 * u, close.h}, true);
}

bool SocialOverlay::Press(const DrawTarget& target, Vector2 point) {
  // Cleared first, so no earlier hold survives a new press.
  holdingClose_ = false;
  if (!Showing()) return false;
  holdingClose_ = CloseControl(target).Contains(point);
  // Presses beside the button are taken too, which keeps them from the game underneath.
  return true;
}

void SocialOverlay::Release(const DrawTarget& target, Vector2 point) {
  bool held = holdingClose_;
  holdingClose_ = false;
  // The release must also land on the button; sliding off it cancels.
  if (held && Showing() && CloseControl(target).Contains(point)) standins::SocialPlatform::CloseOwnScreen();
}

}  // namespace engine::sdl
