/*
 * Checks where rect transforms end up on a canvas and on the screen, from anchors, pivot, size and
 * offsets through moved or scaled parents to grids and canvas scaling. The tests set properties on
 * objects below the fixture's canvas and compare the resulting rectangles, given by their
 * lower-left corner and size with y upwards. Canvas units have their origin at the centre, screen
 * units at the lower-left corner. Grid placement and the resized-screen check run a frame first,
 * for the layout pass; the others read the result straight after the change.
 */
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/grid_layout.hpp"
#include "ui_harness.hpp"

using namespace engine;

namespace {

using testsupport::PrintTo;

// The default tolerance covers float rounding in canvas units; callers comparing screen pixels
// pass a wider one, as the scale factor enlarges the error.
void ExpectRect(const Rect& actual, const Rect& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.width, expected.width, tolerance);
  EXPECT_NEAR(actual.height, expected.height, tolerance);
}

class RectLayout : public ::testing::Test {
 protected:
  RectTransform* Child(const std::string& name, Transform* parent = nullptr) {
    return ui::CreateObject(name, parent ? parent : canvas->transform)->GetComponent<RectTransform>();
  }
  testsupport::UiScope ui;
  testsupport::Harness h;
  // Built by its initializer, after ui and h because it is declared after them; moved above them,
  // it would be made before the harness exists.
  Canvas* canvas = testsupport::MakeCanvas();
};

// One set of rect properties and the rectangle they should give. When offsets is empty, size and
// position stand as set.
struct Layout {
  const char* what;
  Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  std::optional<std::pair<Vector2, Vector2>> offsets;  // set after the rest
  Rect expected;                                       // in canvas units (720x1280, origin at the centre)
};

class RectInTheCanvas : public RectLayout, public ::testing::WithParamInterface<Layout> {};

}  // namespace

TEST_P(RectInTheCanvas, FollowsAnchorsPivotSizeAndOffsets) {
  const Layout& c = GetParam();
  RectTransform* r = Child("Control");
  r->SetAnchors(c.anchorMin, c.anchorMax);
  r->SetPivot(c.pivot);
  r->SetSizeDelta(c.sizeDelta);
  r->SetAnchoredPosition(c.anchoredPosition);
  if (c.offsets) {
    // The offsets place the corners relative to the anchors, so they replace the size and position
    // set above.
    r->SetOffsetMin(c.offsets->first);
    r->SetOffsetMax(c.offsets->second);
    EXPECT_NEAR(r->offsetMin().x, c.offsets->first.x, 1e-3f);
    EXPECT_NEAR(r->offsetMax().y, c.offsets->second.y, 1e-3f);
  }
  ExpectRect(r->canvasRect(), c.expected);
  // The transform sits at the pivot.
  Vector2 pivotPoint{c.expected.x + c.expected.width * c.pivot.x, c.expected.y + c.expected.height * c.pivot.y};
  EXPECT_NEAR(r->transform->position().x, pivotPoint.x, 1e-3f);
  EXPECT_NEAR(r->transform->position().y, pivotPoint.y, 1e-3f);
}

// TopBarStretchedAcross: the anchors span the 720 width at y = 640, so the width is 720 - 40 =
// 680. The pivot is at the top, 10 below the edge at 630, and the bar starts at 630 - 120 = 510.
// With corner offsets, (-360 + 10, -640 + 20) and (360 - 30, 640 - 40) give 680 by 1220.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RectInTheCanvas,
    ::testing::Values(
        Layout{"Centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {200, 100}, {0, 0}, {}, {-100, -50, 200, 100}},
        Layout{"LowerLeftCorner", {0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {}, {-350, -620, 100, 50}},
        Layout{"UpperRightCornerPivotAtItsCorner", {1, 1}, {1, 1}, {1, 1}, {100, 50}, {-10, -20}, {},
               {250, 570, 100, 50}},
        Layout{"StretchedOverTheCanvas", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {}, {-360, -640, 720, 1280}},
        Layout{"StretchedWithCornerOffsets", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0},
               std::pair<Vector2, Vector2>{{10, 20}, {-30, -40}}, {-350, -620, 680, 1220}},
        Layout{"TopBarStretchedAcross", {0, 1}, {1, 1}, {.5f, 1}, {-40, 120}, {0, -10}, {}, {-340, 510, 680, 120}},
        Layout{"OffsetAnchorsWithOffPivot", {.25f, .5f}, {.75f, .5f}, {0, .5f}, {20, 80}, {5, 30},
               {}, {-175, -10, 380, 80}}),
    testsupport::CaseName());

TEST_F(RectLayout, MovingOrScalingTheTransformMovesWhatIsDrawn) {
  RectTransform* r = Child("Coin");
  r->SetSizeDelta({40, 40});
  r->transform->SetLocalPosition({100, 200, 0});
  // Anchors and pivot are left at their defaults in the centre, so the local position and the
  // anchored position are the same numbers.
  EXPECT_EQ(r->anchoredPosition(), (Vector2{100, 200}));
  ExpectRect(r->canvasRect(), {80, 180, 40, 40});

  Tweens::LocalMove(r->transform, {0, -100, 0}, 0.5f);
  Tweens::Scale(r->transform, {2, 2, 2}, 0.5f);
  // Longer than both half-second tweens, so the end values are reached. The centre is then (0,
  // -100) and the 40 units are doubled to 80, so the corner is at (-40, -140).
  h.Seconds(0.6);
  ExpectRect(r->canvasRect(), {-40, -140, 80, 80});
  EXPECT_EQ(r->anchoredPosition(), (Vector2{0, -100}));
}

TEST_F(RectLayout, WorldPositionIsCanvasSpaceUnderScaledParents) {
  RectTransform* popup = Child("Popup");
  popup->StretchToParent();
  popup->transform->SetLocalScale({0.5f, 0.5f, 1});
  RectTransform* close = Child("Close", popup->transform);
  close->SetAnchors({1, 1}, {1, 1});
  close->SetSizeDelta({60, 60});
  close->SetAnchoredPosition({-40, -40});
  // (360 - 40, 640 - 40) in the popup, halved by its scale.
  EXPECT_NEAR(close->transform->position().x, 160, 1e-3f);
  EXPECT_NEAR(close->transform->position().y, 300, 1e-3f);
  // The size of 60 is halved too, and half of 30 taken from the centre (160, 300) gives (145,
  // 285).
  ExpectRect(close->canvasRect(), {145, 285, 30, 30});
}

TEST_F(RectLayout, AChildKeepsItsAnchoredPositionWhenItsParentIsResized) {
  RectTransform* panel = Child("Panel");
  RectTransform* badge = Child("Badge", panel->transform);
  badge->SetAnchors({1, 1}, {1, 1});
  badge->SetSizeDelta({20, 20});
  badge->SetAnchoredPosition({-10, -10});
  panel->SetSizeDelta({400, 300});  // after the child was placed, as a builder may do
  // The resized panel has its upper-right corner at (200, 150). The badge's centre is 10 in from
  // it, at (190, 140), and its 20 by 20 rectangle starts at (180, 130).
  ExpectRect(badge->canvasRect(), {180, 130, 20, 20});
  EXPECT_EQ(badge->anchoredPosition(), (Vector2{-10, -10}));
}

TEST_F(RectLayout, AResizedScreenKeepsCornerControlsInTheirCorners) {
  RectTransform* coin = Child("Coin");
  coin->SetAnchors({0, 1}, {0, 1});
  coin->SetPivot({0, 1});
  coin->SetSizeDelta({100, 50});
  coin->SetAnchoredPosition({20, -20});
  Screen::SetResolution(1080, 2340);  // taller than the reference: the canvas grows taller and narrower
  h.Frames(1);                        // the layout pass
  Vector2 size = canvas->size();
  // The pivot is the upper-left corner, so the transform's position is that corner itself, 20
  // units in from both edges.
  EXPECT_NEAR(coin->transform->position().x, -size.x / 2 + 20, 1e-3f);
  EXPECT_NEAR(coin->transform->position().y, size.y / 2 - 20, 1e-3f);
  float s = canvas->scaleFactor();
  // Screen y counts from the bottom: the lower edge is 20 + 50 = 70 canvas units below the top,
  // each worth s pixels.
  ExpectRect(coin->screenRect(), {20 * s, 2340 - 70 * s, 100 * s, 50 * s}, 0.01f);
  EXPECT_EQ(coin->anchoredPosition(), (Vector2{20, -20}));
}

TEST_F(RectLayout, AGridPlacesItsActiveChildrenRowByRowFromTheUpperLeft) {
  RectTransform* panel = Child("Grid");
  panel->SetSizeDelta({400, 300});  // upper-left corner at (-200, 150)
  auto* grid = panel->gameObject->AddComponent<GridLayout>();
  grid->cellSize = {100, 80};
  grid->spacing = {10, 10};
  grid->padding = {5, 5, 5, 5};  // three cells fit across
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 6; ++i) cells.push_back(Child("Cell" + std::to_string(i), panel->transform));
  // Takes no place in the grid, so cells[2] moves up into the second column.
  cells[1]->gameObject->SetActive(false);
  h.Frames(1);
  // The padding leaves 390 across. Three cells with two gaps need 320, and a fourth would need
  // 430.
  EXPECT_EQ(grid->ColumnCount(), 3);
  // The first cell starts at x = -200 + 5 and its top is at 150 - 5 = 145, so its lower edge is at
  // 65. A column adds 110 across and a row takes 90 off y, which gives the two rectangles below.
  ExpectRect(cells[0]->canvasRect(), {-195, 65, 100, 80});
  ExpectRect(cells[2]->canvasRect(), {-85, 65, 100, 80});
  ExpectRect(cells[5]->canvasRect(), {-85, -25, 100, 80});  // fifth active cell: second row, second column
}

// The layout pass places a grid again only when something it reads differs
// from its last placement; every such change must still reach the cells.
TEST_F(RectLayout, AGridPlacesAgainWhenItsSettingsOrItsCellsChange) {
  RectTransform* panel = Child("Grid");
  panel->SetSizeDelta({400, 300});
  auto* grid = panel->gameObject->AddComponent<GridLayout>();
  grid->cellSize = {100, 80};
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 3; ++i) cells.push_back(Child("Cell" + std::to_string(i), panel->transform));
  h.Frames(1);
  // No spacing or padding is set, so the second cell starts one cell width from the corner at
  // (-200, 150).
  ExpectRect(cells[1]->canvasRect(), {-100, 70, 100, 80});

  cells[1]->SetAnchoredPosition({300, 300});  // moved by hand: put back
  h.Frames(1);
  ExpectRect(cells[1]->canvasRect(), {-100, 70, 100, 80});

  grid->cellSize = {50, 40};
  cells.push_back(Child("Cell3", panel->transform));
  // Three changes are made before one frame: the cell size, a new cell and a hidden one. Cells 1,
  // 2 and 3 now fill the first three places, so Cell3 starts at -200 + 2 * 50 = -100.
  cells[0]->gameObject->SetActive(false);
  h.Frames(1);
  ExpectRect(cells[1]->canvasRect(), {-200, 110, 50, 40});
  ExpectRect(cells[3]->canvasRect(), {-100, 110, 50, 40});

  panel->SetSizeDelta({100, 300});  // two cells a row
  h.Frames(1);
  // The panel's left edge is now at -50 and Cell3 is the third active cell, so it opens the second
  // row at y = 150 - 2 * 40 = 70.
  ExpectRect(cells[3]->canvasRect(), {-50, 70, 50, 40});
}

TEST_F(RectLayout, CanvasesDrawBySortingOrderThenHierarchyOrderWhileEnabledAndActive) {
  Canvas* second = testsupport::MakeCanvas("Second", 0);
  Canvas* top = testsupport::MakeCanvas("Top", 5);
  Canvas* third = testsupport::MakeCanvas("Third", 0);
  Child("Nested")->gameObject->AddComponent<Canvas>();  // drawn as part of its root
  using List = std::vector<Canvas*>;
  // The three canvases with equal sorting order keep their hierarchy order, and Top comes last, to
  // be drawn over them, although it was made before Third.
  EXPECT_EQ(Canvas::RootCanvasesInDrawOrder(), (List{canvas, second, third, top}));
  second->SetEnabled(false);
  third->gameObject->SetActive(false);
  EXPECT_EQ(Canvas::RootCanvasesInDrawOrder(), (List{canvas, top}));
  third->gameObject->SetActive(true);
  second->SetEnabled(true);  // back in its hierarchy place, not at the end
  EXPECT_EQ(Canvas::RootCanvasesInDrawOrder(), (List{canvas, second, third, top}));
  GameObject::Destroy(canvas->gameObject);
  // No frame has run since Destroy, so a destroyed canvas leaves the list at once.
  EXPECT_EQ(Canvas::RootCanvasesInDrawOrder(), (List{second, third, top}));
}

// A screen size and a match value, with the scale and the canvas size in canvas units that they
// should give.
struct ScreenCase {
  int width, height;
  float match;
  float scale;
  Vector2 canvasSize;
  std::string Name() const {
    std::ostringstream out;
    out << width << 'x' << height << "_match_" << match;
    return out.str();
  }
};

class CanvasScale : public RectLayout, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(CanvasScale, CoversTheScreen) {
  const ScreenCase& c = GetParam();
  Screen::SetResolution(c.width, c.height);
  canvas->matchWidthOrHeight = c.match;
  EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
  EXPECT_NEAR(canvas->size().x, c.canvasSize.x, 0.05f);
  EXPECT_NEAR(canvas->size().y, c.canvasSize.y, 0.05f);
  RectTransform* full = Child("Full");
  full->StretchToParent();
  // Stretched over the canvas, the rectangle has to come out as the whole screen in pixels, so
  // canvas size times scale gives back the resolution on both axes.
  ExpectRect(full->screenRect(), {0, 0, static_cast<float>(c.width), static_cast<float>(c.height)}, 0.01f);
}

// On 1080x2340 the width ratio is 1080 / 720 = 1.5 and the height ratio 2340 / 1280 = 1.828125. A
// match of 0 takes the first and 1 the second, while 0.5 takes their geometric mean, 1.65596.
// Dividing the screen by the scale gives the canvas: 2340 / 1.5 = 1560.
INSTANTIATE_TEST_SUITE_P(Screens, CanvasScale,
                         ::testing::Values(ScreenCase{720, 1280, 0.5f, 1, {720, 1280}},
                                           ScreenCase{1080, 1920, 0.5f, 1.5f, {720, 1280}},
                                           ScreenCase{360, 640, 0.5f, 0.5f, {720, 1280}},
                                           ScreenCase{1080, 2340, 0, 1.5f, {720, 1560}},
                                           ScreenCase{1080, 2340, 1, 1.828125f, {590.77f, 1280}},
                                           ScreenCase{1080, 2340, 0.5f, 1.6559552f, {652.19f, 1413.08f}}));
