// Where the portrait picture of the game sits in a window of any shape, and
// how window points become the runtime's screen points.
//
// The game is drawn into the largest rect of the reference aspect (9:16)
// that fits the window's drawable pixels, centred, with bars on the other
// sides. That rect's pixel size is the runtime's screen size (so text is
// rasterised at the pixels it will cover, also on high-DPI displays where
// drawable pixels outnumber window coordinates). Window coordinates have
// their origin at the top-left with y down; screen points at the lower-left
// of the viewport with y up.
#pragma once

#include "platform/core/math.hpp"

namespace engine::sdl {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

class Letterbox {
 public:
  static constexpr int kAspectWidth = 720;
  static constexpr int kAspectHeight = 1280;

  Letterbox() = default;
  // `drawableW/H` in pixels, `windowW/H` in window coordinates.
  static Letterbox Fit(int drawableW, int drawableH, int windowW, int windowH);
  // A target without window coordinates (an offscreen surface).
  static Letterbox Fit(int drawableW, int drawableH) { return Fit(drawableW, drawableH, drawableW, drawableH); }

  // In drawable pixels, origin top-left.
  const PixelRect& viewport() const { return viewport_; }
  int drawableWidth() const { return drawableW_; }
  int drawableHeight() const { return drawableH_; }

  // The screen point under a window point; false when it lies on a bar
  // (the point is still computed, for releases that end outside).
  bool WindowToScreen(Vector2 window, Vector2& screen) const;
  Vector2 ScreenToWindow(Vector2 screen) const;

 private:
  PixelRect viewport_;
  int drawableW_ = 0, drawableH_ = 0;
  float pixelsPerWindowX_ = 1, pixelsPerWindowY_ = 1;
};

}  // namespace engine::sdl
