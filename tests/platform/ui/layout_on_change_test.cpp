// The layout walk runs only in frames in which something it depends on
// changed. Each kind of change must reach what the front-end draws in the
// frame it was made in: the list drawn in the render phase is compared with
// a walk forced after the frame, so a change that did not mark the layout
// shows as a stale list.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/core/layout_marks.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/grid_layout.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_elements.hpp"
#include "ui_harness.hpp"

using namespace engine;

namespace {

using testsupport::PrintTo;

// A canvas with a panel of three images (one anchored at the panel's
// upper-right corner), a hidden image, a nested canvas with an image, a grid
// of two cells and a label; a second canvas on top with one image.
struct TestScreen {
  Canvas* canvas = nullptr;
  Canvas* top = nullptr;
  RectTransform* panel = nullptr;
  RectTransform* first = nullptr;
  RectTransform* corner = nullptr;
  RectTransform* last = nullptr;
  RectTransform* hidden = nullptr;
  RectTransform* bare = nullptr;  // no graphic, so not listed
  Canvas* nested = nullptr;
  GridLayout* grid = nullptr;
  RectTransform* cell = nullptr;
  Text* label = nullptr;
  GameObject* world = nullptr;  // not under a canvas
};

RectTransform* Control(const std::string& name, Transform* parent, Vector2 size, Vector2 at, bool image = true) {
  GameObject* go = ui::CreateObject(name, parent);
  auto* r = go->GetComponent<RectTransform>();
  r->SetSizeDelta(size);
  r->SetAnchoredPosition(at);
  if (image) go->AddComponent<Image>();
  return r;
}

TestScreen Build() {
  TestScreen s;
  s.canvas = testsupport::MakeCanvas("Canvas", 0);
  s.top = testsupport::MakeCanvas("Top", 1);
  s.panel = Control("Panel", s.canvas->transform, {400, 300}, {0, 100});
  s.first = Control("First", s.panel->transform, {50, 50}, {-100, 0});
  s.corner = Control("Corner", s.panel->transform, {40, 40}, {-20, -20});
  s.corner->SetAnchors({1, 1}, {1, 1});
  s.last = Control("Last", s.panel->transform, {60, 60}, {100, 0});
  s.hidden = Control("Hidden", s.panel->transform, {30, 30}, {0, -100});
  s.hidden->gameObject->SetActive(false);
  s.bare = Control("Bare", s.panel->transform, {20, 20}, {0, 60}, false);
  RectTransform* nestedRoot = Control("Nested", s.canvas->transform, {200, 200}, {0, -300});
  s.nested = nestedRoot->gameObject->AddComponent<Canvas>();
  Control("InNested", nestedRoot->transform, {80, 80}, {0, 0});
  RectTransform* gridRect = Control("Grid", s.canvas->transform, {300, 200}, {0, -500});
  s.grid = gridRect->gameObject->AddComponent<GridLayout>();
  s.grid->cellSize = {100, 100};
  s.cell = Control("Cell0", gridRect->transform, {10, 10}, {0, 0});
  Control("Cell1", gridRect->transform, {10, 10}, {0, 0});
  s.label = Control("Label", s.canvas->transform, {200, 40}, {0, 500}, false)->gameObject->AddComponent<Text>();
  s.label->text = "12";
  Control("OnTop", s.top->transform, {100, 100}, {200, 200});
  s.world = GameObject::Create("WorldThing");
  return s;
}

struct Change {
  const char* what;
  std::function<void(TestScreen&)> make;
};

class DrawnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    h.runtime().AddPhaseHook(Phase::Render, [this] {
      if (drawing) drawn = ui::CollectElements();
    });
    h.Frames(2);
  }
  // What a walk of the current state gives, whatever the marks say.
  static std::vector<UIElement> Fresh() {
    layout_marks::Mark();
    return ui::CollectElements();
  }

  testsupport::UiScope ui;
  testsupport::Harness h;
  TestScreen s = Build();
  std::vector<UIElement> drawn;  // as the front-end gets it in the render phase
  bool drawing = true;           // false: headless, no list is asked for
};

class LayoutOnChange : public DrawnScreen, public ::testing::WithParamInterface<Change> {};

}  // namespace

TEST_P(LayoutOnChange, ReachesTheListDrawnInTheSameFrame) {
  const std::vector<UIElement> before = drawn;
  ASSERT_EQ(before, Fresh());
  const uint64_t walks = ui::ListWalkCount();
  GetParam().make(s);
  h.Frames(1);
  EXPECT_GT(ui::ListWalkCount(), walks);
  EXPECT_NE(drawn, before) << "the change should show on screen";
  EXPECT_EQ(drawn, Fresh()) << "the drawn list should be what a walk of the new state gives";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LayoutOnChange,
    ::testing::Values(
        Change{"ParentSize", [](TestScreen& s) { s.panel->SetSizeDelta({500, 200}); }},
        Change{"Anchors", [](TestScreen& s) { s.first->SetAnchors({0, 0}, {0, 0}); }},
        Change{"Pivot", [](TestScreen& s) { s.first->SetPivot({0, 0}); }},
        Change{"AnchoredPosition", [](TestScreen& s) { s.last->SetAnchoredPosition({120, 30}); }},
        Change{"Offsets", [](TestScreen& s) { s.last->SetOffsetMax({200, 100}); }},
        Change{"ParentMovedByATween", [](TestScreen& s) { Tweens::LocalMove(s.panel->transform, {0, 0, 0}, 0.5f); }},
        Change{"Scaled", [](TestScreen& s) { s.panel->transform->SetLocalScale({0.5f, 0.5f, 1}); }},
        Change{"Turned", [](TestScreen& s) { s.first->transform->SetLocalEulerAngles({0, 0, 30}); }},
        Change{"Deactivated", [](TestScreen& s) { s.corner->gameObject->SetActive(false); }},
        Change{"Activated", [](TestScreen& s) { s.hidden->gameObject->SetActive(true); }},
        Change{"SiblingOrder", [](TestScreen& s) { s.last->transform->SetAsFirstSibling(); }},
        Change{"Reparented", [](TestScreen& s) { s.last->transform->SetParent(s.top->transform, false); }},
        Change{"NewControl", [](TestScreen& s) { Control("New", s.panel->transform, {10, 10}, {0, 0}); }},
        Change{"GraphicAdded", [](TestScreen& s) { s.bare->gameObject->AddComponent<Image>(); }},
        Change{"GraphicDisabled", [](TestScreen& s) { s.first->gameObject->GetComponent<Image>()->SetEnabled(false); }},
        Change{"ObjectDestroyed", [](TestScreen& s) { GameObject::Destroy(s.corner->gameObject); }},
        Change{"GraphicDestroyed", [](TestScreen& s) { GameObject::Destroy(s.first->gameObject->GetComponent<Image>()); }},
        Change{"NestedCanvasDisabled", [](TestScreen& s) { s.nested->SetEnabled(false); }},
        Change{"RootCanvasDisabled", [](TestScreen& s) { s.top->SetEnabled(false); }},
        Change{"RootCanvasHidden", [](TestScreen& s) { s.top->gameObject->SetActive(false); }},
        Change{"SortingOrderField", [](TestScreen& s) { s.top->sortingOrder = -1; }},
        Change{"ReferenceResolutionField", [](TestScreen& s) { s.canvas->referenceResolution = {360, 640}; }},
        Change{"GridCellSizeField", [](TestScreen& s) { s.grid->cellSize = {50, 50}; }},
        Change{"GridCellHidden", [](TestScreen& s) { s.cell->gameObject->SetActive(false); }},
        Change{"ScreenResized", [](TestScreen&) { Screen::SetResolution(1080, 2340); }}),
    testsupport::CaseName());

TEST_F(LayoutOnChange, AFrameWithoutChangesDoesNoWalkAndKeepsTheList) {
  const uint64_t layouts = ui::LayoutWalkCount(), lists = ui::ListWalkCount();
  const UIElement* kept = ui::CollectElements().data();
  // Neither the world moving nor a hit test nor a label's new text is a
  // change of the layout.
  Tweens::LocalMove(s.world->transform, {5, 5, 0}, 0.5f);
  s.label->text = "13";
  PointerInput::HitTest(testsupport::ScreenPoint(s.canvas, {0, 100}));
  h.Frames(3);
  EXPECT_EQ(ui::LayoutWalkCount(), layouts);
  EXPECT_EQ(ui::ListWalkCount(), lists);
  EXPECT_EQ(ui::CollectElements().data(), kept);
  EXPECT_EQ(drawn, Fresh());
}

// Rects do not depend on where their parents are: a moving control (a
// rising text effect) needs a new list, not a layout pass. A grid's cell is
// the exception, as the grid puts a moved cell back.
TEST_F(LayoutOnChange, AMoveMakesANewListWithoutALayoutPassUnlessAGridPlacesIt) {
  const uint64_t layouts = ui::LayoutWalkCount(), lists = ui::ListWalkCount();
  Tweens::LocalMove(s.panel->transform, {0, 300, 0}, 0.5f);
  h.Frames(3);
  EXPECT_EQ(ui::LayoutWalkCount(), layouts);
  EXPECT_EQ(ui::ListWalkCount(), lists + 3);
  EXPECT_EQ(drawn, Fresh());

  const uint64_t layoutsThen = ui::LayoutWalkCount();
  const Vector3 placed = s.cell->transform->localPosition();
  s.cell->transform->SetLocalPosition({300, 300, 0});
  h.Frames(1);
  EXPECT_EQ(ui::LayoutWalkCount(), layoutsThen + 1);
  EXPECT_EQ(s.cell->transform->localPosition(), placed);
}

TEST_F(LayoutOnChange, EachCanvasCountsTheWalksThatChangedItsElements) {
  const uint64_t canvasCount = s.canvas->elementsChangeCount();
  const uint64_t topCount = s.top->elementsChangeCount();
  s.first->transform->SetLocalPosition({-90, 0, 0});
  h.Frames(1);
  EXPECT_EQ(s.canvas->elementsChangeCount(), canvasCount + 1);
  EXPECT_EQ(s.top->elementsChangeCount(), topCount) << "nothing on the top canvas changed";
  s.top->transform->Find("OnTop")->gameObject->SetActive(false);
  h.Frames(1);
  EXPECT_EQ(s.canvas->elementsChangeCount(), canvasCount + 1);
  EXPECT_EQ(s.top->elementsChangeCount(), topCount + 1);
}

TEST_F(LayoutOnChange, ARaycastTargetTurnedOffIsHitThroughWithoutAWalk) {
  const Vector2 point = testsupport::ScreenPoint(s.top, {200, 200});
  GameObject* onTop = s.top->transform->Find("OnTop")->gameObject;
  ASSERT_EQ(PointerInput::HitTest(point), onTop);
  onTop->GetComponent<Image>()->raycastTarget = false;
  EXPECT_NE(PointerInput::HitTest(point), onTop);
}

// A change lays out only the subtree it is in; what was left out while
// hidden (an inactive control, a disabled canvas) is laid out when it shows.
TEST_F(LayoutOnChange, WhatChangedWhileHiddenIsLaidOutWhenItShows) {
  s.hidden->SetAnchors({1, 1}, {1, 1});  // follows the panel's corner
  h.Frames(1);
  s.panel->SetSizeDelta({600, 500});
  h.Frames(1);
  drawing = false;  // the input phase's layout pass alone
  s.hidden->gameObject->SetActive(true);
  h.Frames(1);
  // Read from the transform, which does not lay out on its own.
  EXPECT_NEAR(s.hidden->transform->position().x, 300, 1e-3f) << "the panel's right edge";
  EXPECT_NEAR(s.hidden->transform->position().y, 100 + 250 - 100, 1e-3f);
  drawing = true;

  RectTransform* onTop = s.top->transform->Find("OnTop")->gameObject->GetComponent<RectTransform>();
  s.top->SetEnabled(false);
  h.Frames(1);
  onTop->SetSizeDelta({10, 10});
  onTop->transform->SetAsFirstSibling();
  h.Frames(1);
  s.top->SetEnabled(true);
  h.Frames(1);
  EXPECT_EQ(drawn, Fresh());
}

namespace {

// A change made once the list is kept, and what it does to a tap on the
// centre of `first`.
struct Patch {
  const char* what;
  std::function<void(TestScreen&)> make;
  bool hitChanges;
  bool walksEverything;  // false: the kept list is patched
};

class PatchedList : public DrawnScreen, public ::testing::WithParamInterface<Patch> {};

RectTransform* Overlay(TestScreen& s, bool catches) {
  RectTransform* r = Control("Overlay", s.panel->transform, {50, 50}, {-100, 0});
  r->gameObject->GetComponent<Image>()->raycastTarget = catches;
  return r;
}

}  // namespace

TEST_P(PatchedList, IsWhatAWalkOfEverythingGivesAndHitsTheSame) {
  const Vector2 point = testsupport::ScreenPoint(s.canvas, {-100, 100});
  ASSERT_EQ(PointerInput::HitTest(point), s.first->gameObject);
  const uint64_t wholeWalks = ui::WholeListWalkCount();
  GetParam().make(s);
  h.Frames(1);
  GameObject* hit = PointerInput::HitTest(point);
  EXPECT_EQ(ui::WholeListWalkCount() > wholeWalks, GetParam().walksEverything);
  EXPECT_EQ(hit != s.first->gameObject, GetParam().hitChanges);
  EXPECT_EQ(drawn, Fresh()) << "the list drawn should be what a walk of everything gives";
  EXPECT_EQ(PointerInput::HitTest(point), hit) << "a walk of everything should hit the same";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, PatchedList,
    ::testing::Values(
        Patch{"ALabelMovesElsewhere", [](TestScreen& s) { s.label->transform->SetLocalPosition({0, 520, 0}); }, false, false},
        Patch{"ALabelRisesByATween", [](TestScreen& s) { Tweens::LocalMove(s.label->transform, {0, 600, 0}, 0.5f); }, false, false},
        Patch{"AnImageCatchingNothingShowsOverIt", [](TestScreen& s) { Overlay(s, false); }, false, false},
        Patch{"AnImageShowsOverIt", [](TestScreen& s) { Overlay(s, true); }, true, false},
        Patch{"AHiddenSiblingShowsOverIt", [](TestScreen& s) { s.hidden->SetAnchoredPosition({-100, 0}); s.hidden->gameObject->SetActive(true); }, true, false},
        Patch{"ItMovesAway", [](TestScreen& s) { s.first->transform->SetLocalPosition({-100, 200, 0}); }, true, false},
        Patch{"ItsParentMovesAway", [](TestScreen& s) { s.panel->transform->SetLocalPosition({0, 400, 0}); }, true, false},
        Patch{"ItsParentMovesALittle", [](TestScreen& s) { s.panel->transform->SetLocalPosition({5, 105, 0}); }, false, false},
        Patch{"ItTurnsAQuarter", [](TestScreen& s) { s.first->transform->SetLocalEulerAngles({0, 0, 90}); }, false, false},
        Patch{"ItShrinksToNothing", [](TestScreen& s) { s.first->transform->SetLocalScale({0, 0, 1}); }, true, false},
        Patch{"ALaterSiblingMovesOverIt", [](TestScreen& s) { s.last->transform->SetLocalPosition({-100, 0, 0}); }, true, false},
        Patch{"ItGoesOverALaterSibling", [](TestScreen& s) { s.last->transform->SetLocalPosition({-100, 0, 0}); s.first->transform->SetAsLastSibling(); }, false, false},
        Patch{"ItIsHidden", [](TestScreen& s) { s.first->gameObject->SetActive(false); }, true, false},
        Patch{"ItsImageIsDisabled", [](TestScreen& s) { s.first->gameObject->GetComponent<Image>()->SetEnabled(false); }, true, false},
        Patch{"ItsImageStopsCatching", [](TestScreen& s) { s.first->gameObject->GetComponent<Image>()->raycastTarget = false; }, true, false},
        Patch{"ItsParentGrows", [](TestScreen& s) { s.panel->SetSizeDelta({800, 600}); }, false, false},
        Patch{"ItGrowsAndMovesInOneFrame", [](TestScreen& s) { s.first->SetSizeDelta({10, 10}); s.first->transform->SetLocalPosition({-90, 0, 0}); }, true, false},
        Patch{"ACellIsPutBackByItsGrid", [](TestScreen& s) { s.cell->transform->SetLocalPosition({300, 300, 0}); }, false, false},
        Patch{"ChangesAtThreeDepthsInOneFrame",
              [](TestScreen& s) {
                Control("Deep", s.first->transform, {20, 20}, {0, 0});
                s.corner->gameObject->SetActive(false);
                Control("AlsoNested", s.nested->transform, {20, 20}, {30, 30});
              },
              true, false},
        Patch{"ItsImageIsDestroyed", [](TestScreen& s) { GameObject::Destroy(s.first->gameObject->GetComponent<Image>()); }, true, true},
        Patch{"ASiblingIsDestroyed", [](TestScreen& s) { GameObject::Destroy(s.last->gameObject); }, false, true},
        Patch{"ItMovesToTheTopCanvas", [](TestScreen& s) { s.first->transform->SetParent(s.top->transform, false); }, true, true},
        Patch{"TheNestedCanvasIsDisabled", [](TestScreen& s) { s.nested->SetEnabled(false); }, false, true},
        Patch{"TheTopCanvasGoesBelow", [](TestScreen& s) { s.top->sortingOrder = -1; }, false, true}),
    testsupport::CaseName());

// Changes of every kind over frames in which no list is asked for (a
// headless run between two pointer events) and frames in which one is: each
// list patched from the one before stays what a walk of everything gives.
TEST_F(LayoutOnChange, ASequenceOfChangesIsPatchedToWhatAWalkGives) {
  std::vector<RectTransform*> controls{s.panel, s.first, s.corner, s.last, s.hidden, s.bare, s.cell};
  controls.push_back(s.label->gameObject->GetComponent<RectTransform>());
  controls.push_back(s.top->transform->Find("OnTop")->gameObject->GetComponent<RectTransform>());
  std::mt19937 random(17);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  auto offset = [&] { return std::uniform_real_distribution<float>(-150, 150)(random); };
  const std::vector<std::function<void(RectTransform*)>> changes{
      [&](RectTransform* r) { r->transform->SetLocalPosition({offset(), offset(), 0}); },
      [&](RectTransform* r) { Tweens::LocalMove(r->transform, {offset(), offset(), 0}, 0.1f); },
      [&](RectTransform* r) { r->transform->SetLocalEulerAngles({0, 0, offset()}); },
      [&](RectTransform* r) { r->transform->SetLocalScale({0.5f + static_cast<float>(pick(3)) * 0.5f, 1, 1}); },
      [&](RectTransform* r) { r->gameObject->SetActive(!r->gameObject->activeSelf()); },
      [&](RectTransform* r) { r->transform->SetAsFirstSibling(); },
      [&](RectTransform* r) { r->SetSizeDelta({40 + offset() / 3, 40 + offset() / 3}); },
      [&](RectTransform* r) {
        if (auto* image = r->gameObject->GetComponent<Image>()) image->SetEnabled(!image->IsEnabled());
      },
      [&](RectTransform* r) { controls.push_back(Control("More", r->transform, {30, 30}, {offset(), offset()})); },
  };
  const uint64_t wholeWalks = ui::WholeListWalkCount();
  constexpr int kRounds = 120, kRoundsPerFreshStart = 40;
  for (int round = 0; round < kRounds; ++round) {
    for (size_t frame = 0, frames = 1 + pick(3); frame < frames; ++frame) {
      for (size_t n = 0, count = 1 + pick(3); n < count; ++n) changes[pick(changes.size())](controls[pick(controls.size())]);
      drawing = pick(2) == 0;
      h.Frames(1);
    }
    drawing = true;
    h.Frames(1);
    // Patched from patched lists since the last walk of everything.
    ASSERT_EQ(drawn, ui::WalkEverything()) << "round " << round;
    if (round % kRoundsPerFreshStart == 0) {
      ASSERT_EQ(drawn, Fresh()) << "round " << round;
    }
  }
  EXPECT_LT(ui::WholeListWalkCount() - wholeWalks, static_cast<uint64_t>(kRounds / 4))
      << "the lists in between should be patched";
}

// Root canvases of equal sorting order go by hierarchy order, which their
// parents decide even when those are no controls (and mark nothing): the
// next list, patched or not, draws and hits them in their new order.
TEST_F(LayoutOnChange, RootCanvasesReorderedThroughTheirParentsAreHitInTheNewOrder) {
  std::vector<GameObject*> holders;
  std::vector<GameObject*> images;
  for (const char* name : {"HolderA", "HolderB"}) {
    GameObject* holder = GameObject::Create(name);
    Canvas* canvas = testsupport::MakeCanvas(std::string(name) + "Canvas", 5);
    canvas->transform->SetParent(holder->transform, false);
    images.push_back(Control("Image", canvas->transform, {100, 100}, {0, -200})->gameObject);
    holders.push_back(holder);
  }
  h.Frames(1);
  const Vector2 point = testsupport::ScreenPoint(s.canvas, {0, -200});
  ASSERT_EQ(PointerInput::HitTest(point), images[1]);
  holders[0]->transform->SetAsLastSibling();
  s.label->transform->SetLocalPosition({0, 520, 0});  // something to make a new list for
  h.Frames(1);
  EXPECT_EQ(PointerInput::HitTest(point), images[0]);
  EXPECT_EQ(drawn, Fresh());
}
