// The size of the screen the game is drawn on, in pixels. A front-end sets it
// (the window's drawable size); headless runs keep the portrait default.
// Screen points have their origin at the lower-left corner, y up; front-ends
// whose mouse y grows downward flip it before handing points on.
#pragma once

namespace engine {

class Screen {
 public:
  static constexpr int kDefaultWidth = 720;
  static constexpr int kDefaultHeight = 1280;

  static int width();
  static int height();
  // Sizes below one pixel are refused with a log line; the old size stays.
  static void SetResolution(int width, int height);
};

}  // namespace engine
