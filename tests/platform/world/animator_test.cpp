/*
 * Steps an animator through fixed frames and checks which state each layer plays and what its
 * motion does to a child transform. The fixture gives both layers their states and transitions,
 * and the tests then call Play or set integers and run frames. Angles are the evidence of timing:
 * the swing's angle is proportional to the time spent in it, so a wrong start or step shows up as
 * a wrong number.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform/world/animator.hpp"

using namespace engine;

namespace {

// A character whose arm a swing state turns from 0 to 90 degrees over half a
// second, on layer 1 above a looping idle; layer 0 holds the size sets
// "0", "1" and "2", chosen by the integer "state".
class AnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten of these frames make up the whole 0.5 s swing, so the frame counts in the tests convert
    // directly into angles.
    h.SetFrameSeconds(0.05);
    auto* character = GameObject::Create("Character");
    arm = GameObject::Create("Arm", character->transform)->transform;
    animator = character->AddComponent<Animator>();
    for (const char* set : {"0", "1", "2"}) {
      animator->AddState(0, set, {1, true, nullptr, ""});
      // Captures the pointer by value; it points to a string literal and so stays valid after the
      // loop. The empty source name does not tie the transition to one state: it also takes the
      // layer from "0" to "2".
      animator->AddTransition(0, "", set, [set](const Animator& a) { return std::to_string(a.GetInteger("state")) == set; });
    }
    // Writes the angle on every update, so the arm returns to 0 after a swing instead of keeping
    // its last angle.
    animator->AddState(1, "Idle", {1, true, [](Animator& a, float) { ArmOf(a)->SetLocalEulerAngles({0, 0, 0}); }, ""});
    animator->AddState(1, "Armature|Swing",
                       {0.5f, false,
                        [](Animator& a, float t) { ArmOf(a)->SetLocalEulerAngles({0, 0, 180 * t}); }, "Idle"});
  }
  static Transform* ArmOf(Animator& a) { return a.transform->Find("Arm"); }
  float ArmAngle() const { return arm->localEulerAngles().z; }

  testsupport::Harness h;
  Transform* arm = nullptr;
  Animator* animator = nullptr;
};

}  // namespace

TEST_F(AnimatorTest, PlayStartsAStateFromItsStartAndItsMotionDrivesTheChild) {
  h.Frames(1);
  EXPECT_EQ(animator->GetCurrentState(1).name, "Idle");

  ASSERT_TRUE(animator->Play("Armature|Swing", 1));
  EXPECT_EQ(animator->GetCurrentState(1).name, "Armature|Swing");
  // No frame has run since Play, so the motion must already have been applied at time 0.
  EXPECT_NEAR(ArmAngle(), 0, 1e-3f);
  h.Frames(5);  // 0.25 s
  EXPECT_NEAR(ArmAngle(), 45, 1e-2f);
  // 0.25 s of a 0.5 s state is half of it.
  EXPECT_NEAR(animator->GetCurrentState(1).normalizedTime(), 0.5f, 1e-4f);

  ASSERT_TRUE(animator->Play("Armature|Swing", 1));  // a second lift restarts the swing
  EXPECT_NEAR(ArmAngle(), 0, 1e-3f);
  h.Frames(3);
  // Three frames are 0.15 s, and 180 * 0.15 = 27; without the restart the arm would have gone on
  // from 45.
  EXPECT_NEAR(ArmAngle(), 27, 1e-2f);
}

TEST_F(AnimatorTest, AStateThatDoesNotLoopGoesOnToItsNextStateWhenItEnds) {
  h.Frames(1);
  animator->Play("Armature|Swing", 1);
  // Nine frames reach 0.45 s and 81 degrees; the tenth reaches the full length and hands over to
  // Idle within that same frame.
  h.Frames(9);
  EXPECT_EQ(animator->GetCurrentState(1).name, "Armature|Swing");
  EXPECT_NEAR(ArmAngle(), 81, 1e-2f);
  h.Frames(1);
  EXPECT_EQ(animator->GetCurrentState(1).name, "Idle");
  EXPECT_NEAR(ArmAngle(), 0, 1e-3f);
}

TEST_F(AnimatorTest, IntegerParametersChooseTheStateOfTheBaseLayer) {
  EXPECT_EQ(animator->GetInteger("state"), 0);
  h.Frames(1);
  EXPECT_EQ(animator->GetCurrentState(0).name, "0");
  animator->SetInteger("state", 2);
  EXPECT_EQ(animator->GetInteger("state"), 2);
  h.Frames(1);
  EXPECT_EQ(animator->GetCurrentState(0).name, "2");
  EXPECT_EQ(animator->GetCurrentState(1).name, "Idle");  // the other layer plays on
}

TEST_F(AnimatorTest, AnUnknownStateIsLoggedAndChangesNothing) {
  h.Frames(1);
  EXPECT_FALSE(animator->Play("Armature|Jump", 1));
  // The name exists, but on layer 1: the fixture adds no states to layer 4.
  EXPECT_FALSE(animator->Play("Idle", 4));
  EXPECT_EQ(animator->GetCurrentState(1).name, "Idle");
  EXPECT_TRUE(h.log().ContainsError("Animator 'Character' has no state 'Armature|Jump' on layer 1"));
}

// A transition may name a state added later, and a state added again under
// its name replaces the one playing.
TEST_F(AnimatorTest, StatesAddedAfterTheirTransitionsAndAddedAgainAreTheOnesPlayed) {
  animator->AddTransition(1, "Idle", "Wave", [](const Animator& a) { return a.GetInteger("wave") == 1; });
  animator->AddTransition(1, "Wave", "Idle", [](const Animator& a) { return a.GetInteger("wave") == 0; });
  animator->SetInteger("wave", 1);
  // The condition for leaving Idle already holds, so the missing target state is what keeps the
  // layer there.
  h.Frames(2);
  EXPECT_EQ(animator->GetCurrentState(1).name, "Idle");  // no such state yet
  animator->AddState(1, "Wave", {1, true, [](Animator& a, float) { ArmOf(a)->SetLocalEulerAngles({0, 0, 30}); }, ""});
  h.Frames(1);
  EXPECT_EQ(animator->GetCurrentState(1).name, "Wave");
  EXPECT_NEAR(ArmAngle(), 30, 1e-3f);
  animator->AddState(1, "Wave", {1, true, [](Animator& a, float) { ArmOf(a)->SetLocalEulerAngles({0, 0, 60}); }, ""});
  // One frame is enough for the new motion to take over, with no Play call and no change of
  // "wave".
  h.Frames(1);
  EXPECT_NEAR(ArmAngle(), 60, 1e-3f);
  animator->SetInteger("wave", 0);
  h.Frames(1);
  EXPECT_EQ(animator->GetCurrentState(1).name, "Idle");
  EXPECT_NEAR(ArmAngle(), 0, 1e-3f);
}
