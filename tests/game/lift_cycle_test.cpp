/*
 * Steps the wait-and-lift cycle frame by frame on the full test scene and checks its timing. A
 * wait is followed by a lift, whose strength is credited halfway through, and the end of the lift
 * starts the next wait. The tests start lifts by tapping the screen button, by calling the panel
 * directly or by letting the wait run out, then read the panel's timer, the progress record and
 * the animator. The frame length is fixed, so a number of frames stands for an exact game time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "game_test_scene.hpp"
#include "platform/core/time.hpp"
#include "platform/ui/tap.hpp"

namespace {

constexpr double FRAME = 1.0 / 60.0;

class LiftCycle : public ::testing::Test {
 protected:
  // Game time of every credit of strength over `seconds`.
  std::vector<double> CreditTimes(double seconds) {
    std::vector<double> times;
    // Taken before the first frame, so strength credited earlier is not counted.
    int64_t last = GameData::INSTANCE->strength;
    const int frames = static_cast<int>(seconds / FRAME);
    for (int i = 0; i < frames; ++i) {
      h.Frames(1);
      // Compares totals once per frame, so a credit is timed to the end of its frame and two in
      // one frame would count as one.
      if (GameData::INSTANCE->strength != last) times.push_back(engine::Time::timeAsDouble());
      last = GameData::INSTANCE->strength;
    }
    return times;
  }
  std::string SwingLayerState() const { return scene.character->animator->GetCurrentState(1).name; }

  // The harness must be declared before the scene, which is built from it and destroyed before it.
  testsupport::Harness h{FRAME};
  gametest::GameTestScene scene{h};
};

}  // namespace

TEST_F(LiftCycle, FirstLiftIsCreditedAboutOneAndAHalfSecondsAfterPlayStartsThenEveryTwo) {
  ASSERT_FLOAT_EQ(scene.view->GetTimeWaiting(), 1);
  ASSERT_FLOAT_EQ(scene.view->GetTimeLifting(), 1);
  const std::vector<double> credits = CreditTimes(10);
  // A wait of 1 s and half of a 1 s lift put the first credit at 1.5 s; a full cycle takes 2 s, so
  // 10 s hold credits at 1.5, 3.5, 5.5, 7.5 and 9.5.
  ASSERT_EQ(credits.size(), 5u);
  EXPECT_NEAR(credits[0], 1.5, 0.05);
  for (size_t i = 1; i < credits.size(); ++i) EXPECT_NEAR(credits[i] - credits[i - 1], 2.0, 0.05) << i;
  // Each lift is exactly the equipped item's strength.
  EXPECT_EQ(GameData::INSTANCE->strength, 5 * scene.controller->UsedItem()->strength);
}

TEST_F(LiftCycle, ATapInTheWaitStartsTheLiftInTheSameFrameAndATapDuringTheLiftIsIgnored) {
  // Ten frames are about 0.17 s, well inside the 1 s wait.
  h.Frames(10);
  ASSERT_TRUE(scene.view->IsWaiting());
  ASSERT_NE(SwingLayerState(), Character::SWING_STATE);

  ASSERT_TRUE(engine::ui::Tap("Canvas/BtnLifting"));
  h.Frames(1);
  EXPECT_FALSE(scene.view->IsWaiting());
  EXPECT_FLOAT_EQ(scene.view->CurrentMaxTime(), 1);
  EXPECT_NEAR(scene.view->TimeLeft(), 1 - FRAME, 1e-5);  // this frame's step already counted
  EXPECT_EQ(SwingLayerState(), Character::SWING_STATE);

  ASSERT_TRUE(engine::ui::Tap("Canvas/BtnLifting"));
  h.Frames(1);
  EXPECT_NEAR(scene.view->TimeLeft(), 1 - 2 * FRAME, 1e-5);  // not restarted

  // The lift counts halfway; the next wait starts after the full length.
  const std::vector<double> credits = CreditTimes(1.2);
  // The credit comes about 0.47 s into this span and the lift ends at about 0.97 s. The wait after
  // it outlasts the 1.2 s, so no second credit fits.
  EXPECT_EQ(credits.size(), 1u);
  EXPECT_TRUE(scene.view->IsWaiting());
}

TEST_F(LiftCycle, TapsDoNothingWhileAutoLiftRuns) {
  scene.view->autoClick = true;
  h.Frames(1);  // the wait lasts one frame
  ASSERT_FALSE(scene.view->IsWaiting());
  const float left = scene.view->TimeLeft();
  // No frame passes between the two readings, so a difference could come only from this call.
  scene.view->CheckToLifting();
  EXPECT_FLOAT_EQ(scene.view->TimeLeft(), left);
}

TEST_F(LiftCycle, DoubleSpeedLeavesTheCurrentPhaseUnchangedAndHalvesTheNext) {
  // Makes a lift last 2 s. It has to be set before the lift starts, since a running phase keeps
  // its length.
  GameManager::upgradeStepConfigLiftingSpeed = UpgradeStepConfig{2.0f, 0};
  h.Frames(5);
  scene.view->CheckToLifting();
  ASSERT_FLOAT_EQ(scene.view->CurrentMaxTime(), 2);
  h.Frames(30);
  scene.view->x2Speed = true;
  EXPECT_FLOAT_EQ(scene.view->CurrentMaxTime(), 2);
  // The lift runs to its end at its full 2 s.
  int frames = 0;
  while (!scene.view->IsWaiting() && frames < 1000) h.Frames(1), ++frames;
  // 30 frames ran before the loop, so about 90 more complete the 120 frames of 2 s. A lift
  // shortened midway would end well before that.
  EXPECT_NEAR((30 + frames) * FRAME, 2.0, 2 * FRAME);
  EXPECT_FLOAT_EQ(scene.view->CurrentMaxTime(), 0.5f);  // the wait that follows: half of 1 s
  // And the next lift: half of 2 s.
  while (scene.view->IsWaiting()) h.Frames(1);
  EXPECT_FLOAT_EQ(scene.view->CurrentMaxTime(), 1);
}

TEST_F(LiftCycle, TheBarFillsWithTheLiftAndEmptiesWhenTheWaitBegins) {
  scene.view->CheckToLifting();
  h.Frames(30);
  // 30 frames are 0.5 s of a 1 s lift; the tolerance is a little more than one frame.
  EXPECT_NEAR(scene.imgProgress->fillAmount(), 0.5f, 0.02f);
  while (!scene.view->IsWaiting()) h.Frames(1);
  EXPECT_FLOAT_EQ(scene.imgProgress->fillAmount(), 0);
}

TEST_F(LiftCycle, TheCycleStandsStillAtTimeScaleZero) {
  h.Frames(10);
  const float left = scene.view->TimeLeft();
  engine::Time::SetTimeScale(0);
  // Far longer than the 1.5 s to the first credit, so a cycle that still ran would have added
  // strength.
  h.Seconds(5);
  EXPECT_FLOAT_EQ(scene.view->TimeLeft(), left);
  EXPECT_EQ(GameData::INSTANCE->strength, 0);
}

TEST_F(LiftCycle, TheEquippedItemIsShownOnThePanel) {
  h.Frames(1);
  ASSERT_TRUE(scene.controller->UsedItem());
  const ItemConfig& item = *scene.controller->UsedItem();
  EXPECT_EQ(scene.textItemName->text, item.name());
  EXPECT_EQ(scene.textItemStrength->text, std::to_string(item.strength));
  ASSERT_TRUE(scene.view->imgIcon->sprite());
  EXPECT_EQ(scene.view->imgIcon->sprite()->path, item.icon);
}
