/*
 * Checks how the character reacts to the strength carried: body scale, animation set, camera
 * distance and height, and also the held model and the swing. The fixture overwrites the growth
 * constants in the shared GameConfig::INSTANCE, and the tests then change GameData::INSTANCE and
 * step the harness until the resize has ended. Expected numbers depend on those constants, so a
 * change in SetUp means new tables below.
 */
#include <gtest/gtest.h>

#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game_test_scene.hpp"

namespace {

class CharacterGrowth : public ::testing::Test {
 protected:
  void SetUp() override {
    // The growth constants of the examples: p = 100, r = 1.5.
    GameConfig::INSTANCE->strengthPerSizeBody = 100;
    // With these two constants the scale is (strength / 100 + 1) ^ (1 / 1.5); 300 gives 4 ^ 0.667
    // = 2.52.
    GameConfig::INSTANCE->ratioScaleBody = 1.5f;
    // No lift comes in while a case runs.
    GameConfig::INSTANCE->timeWaiting = 1000;
    h.Frames(1);
  }
  // Sets the carried strength and lets the resize finish.
  void CarryAndSettle(int64_t strength) {
    // UpdateStrength takes a change, not a total: going from 300 to 0 passes -300.
    GameData::INSTANCE->UpdateStrength(strength - GameData::INSTANCE->strength);
    h.Seconds(0.35);
  }
  int AnimationSet() const { return scene.character->animator->GetInteger(Character::STATE_PARAMETER); }
  engine::Vector3 CameraAt() const { return scene.camera->transform->localPosition(); }

  testsupport::Harness h{1.0 / 60.0};
  gametest::GameTestScene scene{h};
};

void ExpectNear(engine::Vector3 actual, engine::Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

}  // namespace

TEST_F(CharacterGrowth, TheBodyScaleFollowsTheStrengthCarried) {
  const struct {
    int64_t strength;
    float scale;
  } cases[] = {{0, 1.0f}, {50, 1.3104f}, {100, 1.5874f}, {300, 2.5198f}, {800, 4.3267f}, {10000, 21.688f}};
  for (const auto& c : cases) EXPECT_NEAR(Character::ScaleForStrength(c.strength), c.scale, 1e-3f) << c.strength;
  CarryAndSettle(300);
  EXPECT_NEAR(scene.character->body->transform->localScale().y, 2.5198f, 1e-3f);
}

TEST_F(CharacterGrowth, TheAnimationSetFollowsTheThresholdsCrossed) {
  // Strength for a scale s: (s^1.5 - 1) * 100.
  const struct {
    int64_t strength;
    float scale;
    int state;
  } steps[] = {
      {50, 1.31f, 1},   // first threshold crossed upward
      {100, 1.59f, 2},  // second one
      {300, 2.52f, 2},  // growing above both
      {0, 1.0f, 0},     // a sale
      {48, 1.30f, 1},   // first threshold again
      {66, 1.40f, 2},   // growing inside the middle band
      {48, 1.30f, 0},   // shrinking inside it
  };
  // The rows share one character and their order matters, since the direction of the change counts
  // as well as the size. Strength 48 gives set 1 when reached from 0, but set 0 when reached from
  // 66.
  for (const auto& step : steps) {
    CarryAndSettle(step.strength);
    EXPECT_NEAR(scene.character->NewScale(), step.scale, 0.01f) << step.strength;
    EXPECT_EQ(AnimationSet(), step.state) << "to strength " << step.strength;
  }
}

TEST_F(CharacterGrowth, TheCameraStartsAtOnePointTwoTimesItsHeightAndMovesOutWithTheScale) {
  h.Seconds(0.35);
  ExpectNear(CameraAt(), {0, 1.2f, 8});
  CarryAndSettle(300);
  const float s = scene.character->NewScale();
  // Height and distance both grow by the body scale: at 2.52 the camera stands at about (0, 3.02,
  // 20.16).
  ExpectNear(CameraAt(), {0, 1.2f * s, 8 * s});
  CarryAndSettle(0);
  ExpectNear(CameraAt(), {0, 1.2f, 8});
}

TEST_F(CharacterGrowth, TheHeightIsTheBodysBoundsInFeet) {
  EXPECT_NEAR(scene.character->GetHeight(), gametest::BODY_BOX.y, 1e-5f);
  EXPECT_NEAR(scene.character->GetHeightFt(), gametest::BODY_BOX.y * 3.28f, 1e-4f);
  CarryAndSettle(100);
  EXPECT_NEAR(scene.character->GetHeight(), gametest::BODY_BOX.y * 1.5874f, 1e-3f);
}

TEST_F(CharacterGrowth, EquippingAnotherItemReplacesTheHeldModel) {
  engine::Transform* holder = scene.character->obParent->transform;
  ASSERT_EQ(holder->childCount(), 1);
  EXPECT_EQ(holder->GetChild(0)->gameObject->name, "feather");
  // Unlocking also equips the item. A child count that is still 1 a frame later shows that the
  // feather was removed, not just joined by the book.
  GameData::INSTANCE->UnlockItem(2);
  h.Frames(1);
  ASSERT_EQ(holder->childCount(), 1);
  EXPECT_EQ(holder->GetChild(0)->gameObject->name, "book");
  EXPECT_EQ(scene.character->AttachedItem(), holder->GetChild(0)->gameObject);
}

TEST_F(CharacterGrowth, EveryLiftRestartsTheSwing) {
  scene.character->Lifting(false);
  h.Seconds(0.2);
  const float partWay = scene.character->animator->GetCurrentState(Character::SWING_LAYER).time;
  // Makes sure the swing had really advanced; otherwise the smaller time expected below would
  // prove little.
  EXPECT_GT(partWay, 0.1f);
  scene.character->Lifting(false);
  // No frame runs between the second lift and this read, so the restart has to take effect at
  // once.
  const auto state = scene.character->animator->GetCurrentState(Character::SWING_LAYER);
  EXPECT_EQ(state.name, Character::SWING_STATE);
  EXPECT_LT(state.time, partWay);
}
