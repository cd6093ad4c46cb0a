/*
 * Checks which button, if any, a press and release reach, by driving the pointer router and
 * reading how often each named button was clicked. Presses and releases go into a queue in screen
 * coordinates, and a frame run by the harness delivers them, so a count is read after a frame
 * unless the call under test clicks directly. The fixture shares one canvas and one map of click
 * counts, and buttons made later lie over earlier siblings. Later tests add things that appear or
 * leave, keys that press a control, and several runtimes in turn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "ui_harness.hpp"

using namespace engine;

namespace {

using testsupport::PrintTo;

// Stands for the framework's click sound: reacts to the pointer going down.
struct PressRecorder : Behaviour, PointerDownHandler {
  int presses = 0;
  void OnPointerDown(const PointerEventData&) override { ++presses; }
};

// No handler, the size of PressRecorder: made where one was freed, it may
// take its address.
struct Plain : Behaviour {
  // Takes the room of the vtable pointer that PointerDownHandler gives PressRecorder, so that both
  // classes come out the same size.
  void* unused = nullptr;
  int value = 0;
};

// Notes its number when the pointer goes down; the first of them adds one
// more of its kind then (which hears the next press, not this one).
struct Numbered : Behaviour, PointerDownHandler {
  int number = 0;
  // Borrowed from the test and used without a null check, so it has to be set before the first
  // press.
  std::vector<int>* heard = nullptr;
  void OnPointerDown(const PointerEventData&) override {
    heard->push_back(number);
    // The size is read after the push, so 1 means the list was empty when the press began. A test
    // that puts a value in the list first gets size 2 here and no further component.
    if (number == 0 && heard->size() == 1) {
      auto* later = gameObject->AddComponent<Numbered>();
      later->number = 100;
      later->heard = heard;
    }
  }
};

class PointerRouting : public ::testing::Test {
 protected:
  void SetUp() override { canvas = testsupport::MakeCanvas(); }

  // The centre is in canvas units, and the button is 200 by 100: one at (0, 0) covers x from -100
  // to 100 and y from -50 to 50. A second button under the same parent is the later sibling and so
  // lies on top.
  Button* Make(const std::string& name, Vector2 center, Transform* parent = nullptr) {
    return testsupport::MakeButton(parent ? parent : canvas->transform, name, center, {200, 100}, clicks);
  }
  // Both events are queued before the frame runs, so one input phase delivers the press and then
  // the release.
  void PressRelease(Vector2 down, Vector2 up) {
    PointerInput::Press(testsupport::ScreenPoint(canvas, down));
    PointerInput::Release(testsupport::ScreenPoint(canvas, up));
    h.Frames(1);
  }
  void TapAt(Vector2 canvasPoint) { PressRelease(canvasPoint, canvasPoint); }

  // Members are built in this order and destroyed in reverse, so the harness goes before the
  // UiScope does.
  testsupport::UiScope ui;
  testsupport::Harness h;
  Canvas* canvas = nullptr;
  // Looking up a name with [] inserts a zero for it, so a button never clicked reads as 0. For the
  // same reason, empty() tells something only before the first such lookup.
  std::map<std::string, int> clicks;
};

// One way to change the upper of two buttons in the same place, with the clicks that each should
// then have after a single tap.
struct Cover {
  const char* what;
  std::function<void(Button&)> apply;
  int topClicks, bottomClicks;
};

class WhatCoversTheLowerButton : public PointerRouting, public ::testing::WithParamInterface<Cover> {};

}  // namespace

// Top is made second and lies exactly over Bottom, so the tap at (10, 10) is inside both and what
// was done to Top alone decides the outcome.
TEST_P(WhatCoversTheLowerButton, DecidesWhichButtonTheTapReaches) {
  Make("Bottom", {0, 0});
  Button* top = Make("Top", {0, 0});
  GetParam().apply(*top);
  TapAt({10, 10});
  EXPECT_EQ(clicks["Top"], GetParam().topClicks);
  EXPECT_EQ(clicks["Bottom"], GetParam().bottomClicks);
}

// Made once the list of what is on screen is kept (a tap beside the buttons
// made it), the same covers patch that list to the same result.
TEST_P(WhatCoversTheLowerButton, DecidesTheSameWhenMadeOnAKeptList) {
  Make("Bottom", {0, 0});
  Button* top = Make("Top", {0, 0});
  // Outside both buttons, which reach 100 across and 50 up from the centre, so this tap adds no
  // click to the counts checked below.
  TapAt({300, 500});
  GetParam().apply(*top);
  TapAt({10, 10});
  EXPECT_EQ(clicks["Top"], GetParam().topClicks);
  EXPECT_EQ(clicks["Bottom"], GetParam().bottomClicks);
}

// A button that is not interactable still takes the pointer, hence 0 and 0, while the cases with 0
// and 1 let the tap through to Bottom. TopMovedAway puts the button at y from 350 to 450, far from
// the tap at y = 10.
INSTANTIATE_TEST_SUITE_P(
    Covers, WhatCoversTheLowerButton,
    ::testing::Values(
        Cover{"LaterSiblingOnTop", [](Button&) {}, 1, 0},
        Cover{"InactiveTop", [](Button& b) { b.gameObject->SetActive(false); }, 0, 1},
        Cover{"NonInteractableTopBlocks", [](Button& b) { b.interactable = false; }, 0, 0},
        Cover{"TopImageNotARaycastTarget", [](Button& b) { b.gameObject->GetComponent<Image>()->raycastTarget = false; }, 0, 1},
        Cover{"TopScaledToNothing", [](Button& b) { b.transform->SetLocalScale({0, 0, 0}); }, 0, 1},
        Cover{"TopMovedAway", [](Button& b) { b.transform->SetLocalPosition({0, 400, 0}); }, 0, 1},
        Cover{"TopMovedBehindBySiblingIndex", [](Button& b) { b.transform->SetAsFirstSibling(); }, 0, 1}),
    testsupport::CaseName());

TEST_F(PointerRouting, PressOnOneButtonAndReleaseOnAnotherClicksNeither) {
  Button* left = Make("Left", {-200, 0});
  Make("Right", {200, 0});
  auto* sound = left->gameObject->AddComponent<PressRecorder>();
  int downs = 0;
  left->onPointerDown.AddListener([&](const PointerEventData&) { ++downs; });

  // Left covers x from -300 to -100 and Right from 100 to 300. The press is heard at once by the
  // handler component and by onPointerDown, whatever the release does later.
  PressRelease({-200, 0}, {200, 0});
  EXPECT_EQ(sound->presses, 1);
  EXPECT_EQ(downs, 1);
  // Has to come before any lookup by name, which would itself put an entry in the map.
  EXPECT_TRUE(clicks.empty());

  // (-150, 20) is still within Left, so a click asks for the same button at both ends and not for
  // the same point.
  PressRelease({-200, 0}, {-150, 20});  // released elsewhere on the same button
  EXPECT_EQ(clicks["Left"], 1);
}

TEST_F(PointerRouting, EventsWaitForTheNextInputPhase) {
  Make("Button", {0, 0});
  PointerInput::Press(testsupport::ScreenPoint(canvas, {0, 0}));
  PointerInput::Release(testsupport::ScreenPoint(canvas, {0, 0}));
  // Both events are waiting in the queue here; a router that delivered them on the call would
  // already show 1.
  EXPECT_EQ(clicks["Button"], 0);
  h.Frames(1);
  EXPECT_EQ(clicks["Button"], 1);
}

TEST_F(PointerRouting, ACanvasWithAHigherSortingOrderIsOnTopWhateverTheHierarchyOrder) {
  // The fixture's canvas comes first in the hierarchy and Main after it, so if hierarchy order
  // decided, Game would get the tap. The sorting order of 10 against 0 reverses that.
  Canvas* popups = canvas;
  popups->sortingOrder = 10;
  Make("Popup", {0, 0});
  Canvas* main = testsupport::MakeCanvas("Main", 0);
  testsupport::MakeButton(main->transform, "Game", {0, 0}, {200, 100}, clicks);
  TapAt({0, 0});
  EXPECT_EQ(clicks["Popup"], 1);
  EXPECT_EQ(clicks["Game"], 0);
}

TEST_F(PointerRouting, ATapOnAButtonsIconOrLabelClicksTheButton) {
  // The children lie over the button, so if only the object that was hit were asked for a handler,
  // the count would stay 0.
  Button* button = Make("Button", {0, 0});
  GameObject* icon = ui::CreateObject("Icon", button->transform);
  icon->AddComponent<Image>();  // catches the pointer, has no handler: the button above it does
  ui::CreateObject("Label", button->transform)->AddComponent<Text>()->text = "Sell";
  TapAt({0, 0});
  EXPECT_EQ(clicks["Button"], 1);
}

TEST_F(PointerRouting, AThrowingListenerIsLoggedAndLaterTapsStillWork) {
  Button* button = Make("Button", {0, 0});
  // The listener that counts was added by MakeButton before this one, so it has already run when
  // the exception is thrown. What is tested is that the exception does not escape the frame or
  // stop the second tap.
  button->onClick.AddListener([] { throw std::runtime_error("listener failed"); });
  TapAt({0, 0});
  TapAt({0, 0});
  EXPECT_EQ(clicks["Button"], 2);
  EXPECT_EQ(h.log().Count("listener failed"), 2u);
}

TEST_F(PointerRouting, AThrowingListenerLeavesTheLaterOnesRunningAndOneRemovedDuringTheClickIsNotCalled) {
  Button* button = Make("Button", {0, 0});
  int removals = 0, removedCalls = 0;
  // Declared ahead of the listener that uses it and captured by reference, because the id exists
  // only once the last listener has been added.
  ListenerId removed = 0;
  button->onClick.AddListener([] { throw std::runtime_error("listener failed"); });
  // Runs before the listener it removes, during the same click. On the second tap the id is
  // already gone and RemoveListener returns false, so removals stays at 1.
  button->onClick.AddListener([&] { removals += button->onClick.RemoveListener(removed) ? 1 : 0; });
  removed = button->onClick.AddListener([&] { ++removedCalls; });
  TapAt({0, 0});
  TapAt({0, 0});
  EXPECT_EQ(clicks["Button"], 2);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(removedCalls, 0);
  EXPECT_EQ(h.log().Count("std::runtime_error: listener failed"), 2u);
  // The counting listener from MakeButton and the three added here make four, less the one
  // removed.
  EXPECT_EQ(button->onClick.listenerCount(), 3u);
}

TEST_F(PointerRouting, TapByPathGoesThroughTheRouterSoACoverTakesItAndTheLogSaysSo) {
  Make("Bottom", {0, 0});
  Make("Top", {0, 0});
  // True means that the tap was sent, not that the named control took it: here Top lies over
  // Bottom and gets the click, and the log tells the difference.
  EXPECT_TRUE(ui::Tap("Canvas/Bottom"));
  h.Frames(1);
  EXPECT_EQ(clicks["Top"], 1);
  EXPECT_EQ(clicks["Bottom"], 0);
  EXPECT_TRUE(h.log().Contains("Tap on 'Canvas/Bottom' reached 'Canvas/Top' instead"));

  EXPECT_TRUE(ui::Tap("Top"));  // a unique name serves as well
  h.Frames(1);
  EXPECT_EQ(clicks["Top"], 2);

  // The tap is still sent and Tap still returns true, but the count stays at 2 and the log gives
  // the reason.
  GameObject::Find("Top")->GetComponent<Button>()->interactable = false;
  EXPECT_TRUE(ui::Tap("Top"));
  h.Frames(1);
  EXPECT_EQ(clicks["Top"], 2);
  EXPECT_TRUE(h.log().Contains("Tap on 'Canvas/Top' reached a control that is not interactable"));
}

TEST_F(PointerRouting, TapRefusesWhatItCannotReach) {
  Make("Hidden", {0, 0})->gameObject->SetActive(false);
  Make("Twin", {-200, 0});
  Make("Twin", {200, 0});
  // Made outside the canvas and without a Button, so the name is found but there is nothing to
  // tap.
  GameObject::Create("NotAControl");
  EXPECT_FALSE(ui::Tap("Canvas/Hidden"));
  EXPECT_FALSE(ui::Tap("Twin"));
  EXPECT_FALSE(ui::Tap("NotAControl"));
  EXPECT_FALSE(ui::Tap("Nowhere"));
  EXPECT_TRUE(h.log().ContainsError("'Canvas/Hidden' is inactive"));
  EXPECT_TRUE(h.log().ContainsError("'Twin' names 2 active objects; give a path"));
  EXPECT_TRUE(h.log().ContainsError("'NotAControl' is not a control on a canvas"));
  EXPECT_TRUE(h.log().ContainsError("no object 'Nowhere'"));
  // No frame has run in this test, so a press queued by one of the refused taps would still be
  // waiting here.
  EXPECT_EQ(PointerInput::pendingCount(), 0u);
}

using testsupport::PrintTo;

// One direct click by path: what is done to the button first, the path asked for, and the error
// expected in the log.
struct ClickCase {
  const char* what;
  std::function<void(Button&)> apply;
  const char* path;
  const char* error;  // null: the click happens
};

class ClickButtonDirectly : public PointerRouting, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickButtonDirectly, ClicksOrSaysWhyNot) {
  Button* button = Make("Buy", {0, 0});
  auto* sound = button->gameObject->AddComponent<PressRecorder>();
  Make("Cover", {0, 0});  // a direct click ignores what lies over the button
  GetParam().apply(*button);
  // The results are checked with no frame in between, so ClickButton has to do its work within the
  // call. It sends the pointer down as well, which is why the recorder counts 1 on success.
  bool ok = ui::ClickButton(GetParam().path);
  if (GetParam().error) {
    EXPECT_FALSE(ok);
    EXPECT_TRUE(h.log().ContainsError(GetParam().error));
    EXPECT_EQ(clicks["Buy"], 0);
  } else {
    EXPECT_TRUE(ok);
    EXPECT_EQ(clicks["Buy"], 1);
    EXPECT_EQ(sound->presses, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClickButtonDirectly,
    ::testing::Values(ClickCase{"Interactable", [](Button&) {}, "Canvas/Buy", nullptr},
                      ClickCase{"Unknown", [](Button&) {}, "Canvas/Sell", "ClickButton: no object 'Canvas/Sell'"},
                      ClickCase{"Inactive", [](Button& b) { b.gameObject->SetActive(false); }, "Canvas/Buy",
                                "ClickButton: 'Canvas/Buy' is inactive"},
                      ClickCase{"NotInteractable", [](Button& b) { b.interactable = false; }, "Canvas/Buy",
                                "ClickButton: 'Canvas/Buy' is not interactable"}),
    testsupport::CaseName());

TEST_F(PointerRouting, HandlersAreFoundAgainWhenTheComponentsChangeBetweenTaps) {
  // Equal sizes let the allocator put a Plain where the recorder was. A router that kept the old
  // handler's address would then call into an object that is no handler.
  static_assert(sizeof(Plain) == sizeof(PressRecorder));
  Button* button = Make("Button", {0, 0});
  GameObject* object = button->gameObject;
  auto* recorder = object->AddComponent<PressRecorder>();
  TapAt({0, 0});
  ASSERT_EQ(recorder->presses, 1);

  GameObject::Destroy(recorder);
  h.Frames(1);  // freed at the end of the frame
  object->AddComponent<Plain>();
  TapAt({0, 0});
  EXPECT_EQ(clicks["Button"], 2) << "a class that handles nothing is no handler";

  // The same change the other way round: the object has to gain a handler again after a tap on
  // which it had no recorder.
  GameObject::Destroy(object->GetComponent<Plain>());
  h.Frames(1);
  auto* again = object->AddComponent<PressRecorder>();
  TapAt({0, 0});
  EXPECT_EQ(again->presses, 1);
  again->SetEnabled(false);
  TapAt({0, 0});
  EXPECT_EQ(again->presses, 1) << "a disabled handler is not called";
  // One click for each of the four taps: with the first recorder, with Plain, with the new
  // recorder, and with that one disabled. The button's own click does not depend on the other
  // components.
  EXPECT_EQ(clicks["Button"], 4);
}

TEST_F(PointerRouting, AnObjectsHandlersAreCalledInOrderAndOneAddedMeanwhileHearsTheNextPress) {
  GameObject* object = Make("Button", {0, 0})->gameObject;
  std::vector<int> heard;
  for (int n = 0; n < 6; ++n) {
    auto* numbered = object->AddComponent<Numbered>();
    numbered->number = n;
    numbered->heard = &heard;
  }
  // Number 0 finds the list empty and adds number 100 while the object's handlers are being
  // called. The list ends at 5, so the newcomer is not called for this press.
  TapAt({0, 0});
  EXPECT_EQ(heard, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  heard.clear();
  heard.push_back(-1);  // the first no longer adds one
  TapAt({0, 0});
  EXPECT_EQ(heard, (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 100}));
  EXPECT_EQ(clicks["Button"], 2);
}

namespace {

// A press on a button beside where something appears (a popup that covers
// only part of the screen), released after it appeared.
struct EarlyPress {
  const char* name;
  double before;  // seconds between the press and the appearance
  bool queued;    // still waiting for the input phase when it appeared
  bool clicks;
};
class APressFromBeforeAnAppearance : public PointerRouting, public ::testing::WithParamInterface<EarlyPress> {};

}  // namespace

// Beside covers x from -300 to -100 and the arrival from 100 to 300, so they never overlap and a
// dropped press is due to its timing alone.
TEST_P(APressFromBeforeAnAppearance, IsDroppedWhenItBeganInTheQuarterSecondBefore) {
  Button* beside = Make("Beside", {-200, 0});
  auto* sound = beside->gameObject->AddComponent<PressRecorder>();
  GameObject* arrival = Make("Arrival", {200, 0})->gameObject;
  arrival->SetActive(false);
  const Vector2 at = testsupport::ScreenPoint(canvas, {-200, 0});

  PointerInput::Press(at);
  // Without this frame the press is still in the queue when the arrival shows up; with it, the
  // button has already had its pointer down and is being held.
  if (!GetParam().queued) h.Frames(1);
  if (GetParam().before > 0) h.Seconds(GetParam().before);
  arrival->SetActive(true);
  // Called once the object is active, and before the release is queued, so that a press to be
  // dropped is gone before it can become a click.
  PointerInput::ShieldArrival(arrival);
  PointerInput::Release(at);
  h.Frames(1);
  EXPECT_EQ(clicks["Beside"], GetParam().clicks ? 1 : 0);
  EXPECT_EQ(sound->presses, GetParam().queued ? 0 : 1) << "a held press went down before it was dropped";
  EXPECT_EQ(h.log().Count("as 'Canvas/Arrival' appeared was dropped"), GetParam().clicks ? 0u : 1u);

  // Longer than the quarter second, so the tap that follows is clear of the arrival. It adds one
  // click to the 0 or 1 from before.
  h.Seconds(0.3);
  TapAt({-200, 0});
  EXPECT_EQ(clicks["Beside"], GetParam().clicks ? 2 : 1) << "the next press is taken";
}

// The waits of 0.2 and 0.34 seconds lie on either side of the quarter second, so the first press
// is dropped and the second clicks.
INSTANTIATE_TEST_SUITE_P(Presses, APressFromBeforeAnAppearance,
                         ::testing::Values(EarlyPress{"QueuedInTheSameFrame", 0, true, false},
                                           EarlyPress{"HeldFromTheSameFrame", 0, false, false},
                                           EarlyPress{"HeldFromAFifthOfASecondBefore", 0.2, false, false},
                                           EarlyPress{"HeldFromAThirdOfASecondBefore", 0.34, false, true}),
                         testsupport::CaseName());

// A closing popup still takes the pointer (a second tap on its close
// control must not reach what lies beneath), but a key looks through it;
// shown again, it is looked at again.
TEST_F(PointerRouting, SomethingLeavingTakesTapsButAKeysLookGoesThroughIt) {
  GameObject* under = Make("Under", {0, 0})->gameObject;
  GameObject* leaving = Make("Leaving", {0, 0})->gameObject;
  const Vector2 at = testsupport::ScreenPoint(canvas, {0, 0});
  // The object stays active and in place; it is merely marked, so the two hit tests below give
  // different answers for the same point.
  PointerInput::NoteLeaving(leaving);
  EXPECT_TRUE(PointerInput::IsLeaving(leaving));
  EXPECT_FALSE(PointerInput::IsLeaving(under));
  EXPECT_EQ(PointerInput::HitTest(at), leaving);
  EXPECT_EQ(PointerInput::HitTestPastLeaving(at), under);
  TapAt({0, 0});
  EXPECT_EQ(clicks["Leaving"], 1);
  EXPECT_EQ(clicks["Under"], 0);

  // Showing the object again takes the mark off, so the look that went through it now stops at it.
  PointerInput::ShieldArrival(leaving);
  EXPECT_EQ(PointerInput::HitTestPastLeaving(at), leaving);
}

namespace {

struct KeyPress {
  const char* what;
  std::function<void(Button& control, Button& cover)> apply;
  bool clicked;
};
class PressControl : public PointerRouting, public ::testing::WithParamInterface<KeyPress> {};

}  // namespace

// What a key does to the control bound to it: a click straight to it, only
// when nothing but something leaving lies over it.
TEST_P(PressControl, ClicksTheControlOnlyWhenNothingButSomethingLeavingCoversIt) {
  Button* control = Make("Control", {0, 0});
  Button* cover = Make("Cover", {0, 0});
  // Starts hidden so that each case decides for itself whether the cover is shown, and whether it
  // is leaving.
  cover->gameObject->SetActive(false);
  GetParam().apply(*control, *cover);
  h.Frames(1);
  // The click is counted without another frame, so it does not pass through the queue, and the
  // return value has to agree with the count.
  EXPECT_EQ(PointerInput::PressControl(control->gameObject), GetParam().clicked);
  EXPECT_EQ(clicks["Control"], GetParam().clicked ? 1 : 0);
  EXPECT_EQ(clicks["Cover"], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, PressControl,
    ::testing::Values(KeyPress{"NothingOver", [](Button&, Button&) {}, true},
                      KeyPress{"AClosingPopupOver",
                               [](Button&, Button& cover) {
                                 cover.gameObject->SetActive(true);
                                 PointerInput::NoteLeaving(cover.gameObject);
                               },
                               true},
                      KeyPress{"AnOpenPopupOver", [](Button&, Button& cover) { cover.gameObject->SetActive(true); },
                               false},
                      KeyPress{"TheControlInactive", [](Button& control, Button&) { control.gameObject->SetActive(false); },
                               false}),
    testsupport::CaseName());

// The router's input hook is a connection to the runtime it was installed
// on: a runtime made after that one is destroyed (at the same address or
// not) gets a hook of its own, and one made while another lives routes its
// presses once, as the first does again after it.
TEST(PointerRouter, ItsHookGoesWithItsRuntimeAndEachNewRuntimeGetsItsOwn) {
  testsupport::UiScope ui;
  // Makes a canvas with one button, taps it and returns the count: 1 when the press was routed
  // once, 2 if two hooks had both routed it.
  auto clicksOnATap = [](testsupport::Harness& h) {
    std::map<std::string, int> clicks;
    Canvas* canvas = testsupport::MakeCanvas();
    testsupport::MakeButton(canvas->transform, "B", {0, 0}, {200, 100}, clicks);
    PointerInput::Press(testsupport::ScreenPoint(canvas, {0, 0}));
    PointerInput::Release(testsupport::ScreenPoint(canvas, {0, 0}));
    h.Frames(2);
    // The button's listener counts into the map local to this lambda, so the canvas has to be gone
    // before the lambda returns. Destruction takes effect at the end of a frame, hence the frame
    // after it.
    GameObject::Destroy(canvas->gameObject);
    h.Frames(1);
    return clicks["B"];
  };
  // Each harness is destroyed at the end of its round, so the next may be built at the same
  // address; a hook remembered by address would then be missing from round 1 on.
  for (int round = 0; round < 3; ++round) {
    testsupport::Harness h;
    EXPECT_EQ(clicksOnATap(h), 1) << "runtime " << round;
  }
  testsupport::Harness outer;
  EXPECT_EQ(clicksOnATap(outer), 1);
  {
    // Made while outer is alive and destroyed before outer is used again, so the last check shows
    // that outer still routes its presses once.
    testsupport::Harness inner;
    EXPECT_EQ(clicksOnATap(inner), 1);
  }
  EXPECT_EQ(clicksOnATap(outer), 1);
}
