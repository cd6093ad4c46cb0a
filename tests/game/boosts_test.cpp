/*
 * Runs the same checks on two timed boosts, double speed and auto-lift, through a table of member
 * pointers that the fixture applies to a scene built for each test. A test writes the boost's
 * length to the remote configuration, starts it on the view, steps the harness clock and reads
 * back the flag, the count-down and the button. The length has to be set before the start, because
 * a running count-down keeps its first value. A separate test counts lifts at 60 frames a second.
 */
#include <gtest/gtest.h>

#include <string>

#include "game_test_scene.hpp"
#include "param_names.hpp"
#include "platform/ui/tap.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_config.hpp"

namespace {

using testsupport::PrintTo;

// A quarter second is exact in binary, so whole seconds add up without rounding and a test can
// stop on exactly 0.
constexpr double FRAME = 0.25;

// The two boosts share one shape; each case names its parts.
struct Boost {
  const char* name;
  void (ViewCurrentItem::*start)();
  bool ViewCurrentItem::*flag;
  TarvelCommon::TextCountDown* gametest::GameTestScene::*countDown;
  engine::Ref<engine::Button> GameController::*button;
  int64_t Tarvel::RemoteConfig::*seconds;
  const char* buttonPath;
};

const Boost BOOSTS[] = {
    {"double speed", &ViewCurrentItem::SetX2Speed, &ViewCurrentItem::x2Speed,
     &gametest::GameTestScene::countDownX2Speed, &GameController::btnX2Speed, &Tarvel::RemoteConfig::timeX2Speed,
     "Canvas/BtnX2Speed"},
    {"auto-lift", &ViewCurrentItem::SetAutoClick, &ViewCurrentItem::autoClick,
     &gametest::GameTestScene::countDownAutoClick, &GameController::btnAutoClick,
     &Tarvel::RemoteConfig::timeAutoClick, "Canvas/BtnAutoClick"},
};

class Boosts : public ::testing::TestWithParam<Boost> {
 protected:
  void SetUp() override { h.Frames(1); }

  const Boost& boost() const { return GetParam(); }
  void Start() { (scene.view->*boost().start)(); }
  bool On() const { return scene.view->*boost().flag; }
  TarvelCommon::TextCountDown* CountDown() const { return scene.*boost().countDown; }
  engine::GameObject* ButtonObject() const { return (scene.controller->*boost().button)->gameObject; }
  void SetSeconds(int64_t s) { Tarvel::RemoteConfig::CONFIG.*boost().seconds = s; }

  // Must stay above the scene, which is built from it; members are constructed in declaration
  // order.
  testsupport::Harness h{FRAME};
  gametest::GameTestScene scene{h};
};

}  // namespace

TEST_P(Boosts, RunsForTheRemoteTimeWithItsCountDownShownAndItsButtonHidden) {
  SetSeconds(10);
  Start();
  EXPECT_TRUE(On());
  EXPECT_TRUE(CountDown()->gameObject->activeSelf());
  EXPECT_FALSE(ButtonObject()->activeSelf());
  h.Frames(1);
  // 10 - 0.25 = 9.75 reads "9": the label drops the fraction.
  EXPECT_EQ(CountDown()->textTarget->text, "9");

  h.Seconds(10 - FRAME);  // exactly 10 s: the count-down has reached 0, not passed it
  EXPECT_TRUE(On());
  h.Frames(1);
  EXPECT_FALSE(On());
  EXPECT_FALSE(CountDown()->gameObject->activeSelf());
  EXPECT_TRUE(ButtonObject()->activeSelf());
  EXPECT_EQ(CountDown()->textTarget->text, "0");
}

TEST_P(Boosts, ASecondStartWhileItRunsKeepsTheFirstCountDown) {
  SetSeconds(10);
  Start();
  h.Seconds(4);
  SetSeconds(100);
  Start();
  EXPECT_NEAR(CountDown()->CurrentTime(), 6, 1e-4);
  // The extra frame is needed because a boost is still on when its count-down stands at 0.
  h.Seconds(6 + FRAME);
  EXPECT_FALSE(On());
}

TEST_P(Boosts, ARemoteTimeOfZeroLastsOneFrame) {
  SetSeconds(0);
  Start();
  EXPECT_TRUE(On());
  h.Frames(1);
  EXPECT_FALSE(On());
  EXPECT_TRUE(ButtonObject()->activeSelf());
}

TEST_P(Boosts, TheButtonStartsTheBoostOnlyWhenTheRewardIsEarned) {
  // No ad back-end: the facade answers at once, not earned.
  ASSERT_TRUE(engine::ui::ClickButton(boost().buttonPath));
  EXPECT_FALSE(On());
  EXPECT_TRUE(ButtonObject()->activeSelf());
  // Advertising off for this build: every reward is granted at once.
  Tarvel::TarvelConfig::CONFIG.freeAds = true;
  ASSERT_TRUE(engine::ui::ClickButton(boost().buttonPath));
  EXPECT_TRUE(On());
  EXPECT_FALSE(ButtonObject()->activeSelf());
}

// GoogleTest accepts only letters, digits and underscores in these names, so "auto-lift" becomes
// "auto_lift".
INSTANTIATE_TEST_SUITE_P(BothBoosts, Boosts, ::testing::ValuesIn(BOOSTS), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

TEST(AutoLift, SkipsTheWaitAndThenEndsWithItsCountDown) {
  testsupport::Harness h(1.0 / 60.0);
  gametest::GameTestScene scene(h);
  h.Frames(1);
  Tarvel::RemoteConfig::CONFIG.timeAutoClick = 3;
  scene.view->SetAutoClick();
  int lifts = 0;
  bool wasWaiting = scene.view->IsWaiting();
  for (int i = 0; i < 180; ++i) {
    h.Frames(1);
    // Counts the change from waiting to not waiting, which marks the start of a lift. At 61 frames
    // a lift, a fourth start would come 183 frames after the first, outside the 180 stepped here.
    if (wasWaiting && !scene.view->IsWaiting()) ++lifts;
    wasWaiting = scene.view->IsWaiting();
  }
  // One lift every lifting phase plus a frame: 3 in 3 s (L = 1).
  EXPECT_EQ(lifts, 3);
  h.Seconds(0.1);
  EXPECT_FALSE(scene.view->autoClick);
}
