/*
 * Checks how a portrait picture is fitted into a window and how points travel between the two.
 * Both suites build a Letterbox from a drawable size in pixels and a window size in points, which
 * differ on high-DPI displays. The first compares the resulting viewport; the second maps a window
 * point to the screen and, when it lies on the picture, back again.
 */
#include <gtest/gtest.h>

#include "param_names.hpp"
#include "platform/frontend/sdl/letterbox.hpp"

using engine::Vector2;
using engine::sdl::Letterbox;
using engine::sdl::PixelRect;

namespace {

using testsupport::PrintTo;

// The viewport is in drawable pixels, so doubling the drawable at the same window size doubles it.
struct Fit {
  const char* name;
  int drawableW, drawableH, windowW, windowH;
  PixelRect viewport;
};

class LetterboxFit : public ::testing::TestWithParam<Fit> {};

TEST_P(LetterboxFit, PlacesThePortraitPictureInTheMiddleOfTheWindow) {
  const Fit& f = GetParam();
  Letterbox box = Letterbox::Fit(f.drawableW, f.drawableH, f.windowW, f.windowH);
  EXPECT_EQ(box.viewport(), f.viewport);
}

// The picture keeps 9:16. In 1000x1000 the width is 562.5, rounded to 563, and the left bar is
// (1000 - 563) / 2 = 218, the half pixel dropped.
INSTANTIATE_TEST_SUITE_P(
    Windows, LetterboxFit,
    ::testing::Values(Fit{"DefaultWindow", 405, 720, 405, 720, {0, 0, 405, 720}},
                      Fit{"HighDpiWindow", 810, 1440, 405, 720, {0, 0, 810, 1440}},
                      Fit{"SquareWindowHasSideBars", 1000, 1000, 1000, 1000, {218, 0, 563, 1000}},
                      Fit{"WideWindowHasSideBars", 720, 640, 720, 640, {180, 0, 360, 640}},
                      Fit{"TallWindowHasBarsAboveAndBelow", 400, 1000, 400, 1000, {0, 144, 400, 711}},
                      Fit{"ReferenceSize", 720, 1280, 720, 1280, {0, 0, 720, 1280}}),
    testsupport::CaseName());

struct Point {
  const char* name;
  int drawableW, drawableH, windowW, windowH;
  Vector2 window;
  bool onScreen;
  Vector2 screen;
};

class LetterboxMapping : public ::testing::TestWithParam<Point> {};

TEST_P(LetterboxMapping, TurnsWindowPointsIntoScreenPointsFromTheLowerLeft) {
  const Point& p = GetParam();
  Letterbox box = Letterbox::Fit(p.drawableW, p.drawableH, p.windowW, p.windowH);
  Vector2 screen;
  EXPECT_EQ(box.WindowToScreen(p.window, screen), p.onScreen);
  // Checked for points on the bars too: WindowToScreen must fill in the point even when it returns
  // false.
  EXPECT_NEAR(screen.x, p.screen.x, 0.01);
  EXPECT_NEAR(screen.y, p.screen.y, 0.01);
  if (p.onScreen) {
    Vector2 back = box.ScreenToWindow(screen);
    EXPECT_NEAR(back.x, p.window.x, 0.01);
    EXPECT_NEAR(back.y, p.window.y, 0.01);
  }
}

// Window y runs down and screen y runs up from the picture's lower edge. For BarBelowIsOffScreen
// the picture is 711 high and starts at 144, so y = 711 - (900 - 144) = -45. BottomRight shows
// that the far edges still count as on screen.
INSTANTIATE_TEST_SUITE_P(
    Points, LetterboxMapping,
    ::testing::Values(Point{"TopLeftIsTheScreenTop", 405, 720, 405, 720, {0, 0}, true, {0, 720}},
                      Point{"BottomRight", 405, 720, 405, 720, {405, 720}, true, {405, 0}},
                      Point{"HighDpiDoublesThePixels", 810, 1440, 405, 720, {100, 200}, true, {200, 1040}},
                      Point{"SideBarIsOffScreen", 1000, 1000, 1000, 1000, {100, 500}, false, {-118, 500}},
                      Point{"InsideTheBars", 1000, 1000, 1000, 1000, {500, 250}, true, {282, 750}},
                      Point{"BarBelowIsOffScreen", 400, 1000, 400, 1000, {200, 900}, false, {200, -45}}),
    testsupport::CaseName());

}  // namespace
