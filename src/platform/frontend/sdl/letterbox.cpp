/*
 * Fits the viewport once and converts points in both directions from the stored result. Both
 * conversions pass through drawable pixels, so a changed window needs a new Fit first.
 */
#include "platform/frontend/sdl/letterbox.hpp"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

Letterbox Letterbox::Fit(int drawableW, int drawableH, int windowW, int windowH) {
  Letterbox box;
  // At least one pixel, or the clamps below would get an upper bound under their lower bound of 1.
  box.drawableW_ = std::max(drawableW, 1);
  box.drawableH_ = std::max(drawableH, 1);
  box.pixelsPerWindowX_ = windowW > 0 ? static_cast<float>(box.drawableW_) / static_cast<float>(windowW) : 1.f;
  box.pixelsPerWindowY_ = windowH > 0 ? static_cast<float>(box.drawableH_) / static_cast<float>(windowH) : 1.f;

  // The tighter side sets the scale: 1920x1080 gives min(2.667, 0.84375), so w is 607.5 rounded to
  // 608, h is 1080 and x is (1920 - 608) / 2 = 656.
  double scale = std::min(static_cast<double>(box.drawableW_) / kAspectWidth,
                          static_cast<double>(box.drawableH_) / kAspectHeight);
  int w = std::clamp(static_cast<int>(std::lround(kAspectWidth * scale)), 1, box.drawableW_);
  int h = std::clamp(static_cast<int>(std::lround(kAspectHeight * scale)), 1, box.drawableH_);
  box.viewport_ = {(box.drawableW_ - w) / 2, (box.drawableH_ - h) / 2, w, h};
  return box;
}

bool Letterbox::WindowToScreen(Vector2 window, Vector2& screen) const {
  float px = window.x * pixelsPerWindowX_ - static_cast<float>(viewport_.x);
  float py = window.y * pixelsPerWindowY_ - static_cast<float>(viewport_.y);
  screen = {px, static_cast<float>(viewport_.h) - py};
  // The far edges count as inside too.
  return px >= 0 && py >= 0 && px <= static_cast<float>(viewport_.w) && py <= static_cast<float>(viewport_.h);
}

Vector2 Letterbox::ScreenToWindow(Vector2 screen) const {
  float px = screen.x + static_cast<float>(viewport_.x);
  float py = static_cast<float>(viewport_.h) - screen.y + static_cast<float>(viewport_.y);
  return {px / pixelsPerWindowX_, py / pixelsPerWindowY_};
}

}  // namespace engine::sdl
