// The social-platform start-up over its stand-in.
#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/tween.hpp"
#include "platform/standins/social_platform.hpp"
#include "telemetry/facebook_sdk.hpp"

using engine::standins::SocialPlatform;
using engine::standins::SocialPlatformSettings;
using Tarvel::FacebookSdk;

namespace {

// Frames last 0.1 s here, so the timings in these tests are counted in tenths of a second.
class FacebookSdkTest : public ::testing::Test {
 protected:
  // The time scale is shared by the process, and a test that stops early could leave it at 0.
  ~FacebookSdkTest() override { engine::Time::SetTimeScale(1); }

  void Settings(SocialPlatformSettings s) { SocialPlatform::Configure(s); }

  testsupport::Harness h{0.1};
};

// With no start-up delay, the two frames the tests run are enough for the service to answer.
SocialPlatformSettings Quick() {
  SocialPlatformSettings s;
  s.initLatency = 0;
  return s;
}

}  // namespace

TEST_F(FacebookSdkTest, AskingForTheInstanceTwiceMakesOneComponentAndStartsTheServiceOnce) {
  Settings(Quick());
  FacebookSdk* first = FacebookSdk::Instance();
  // Instance() leads to a start by itself; this extra Init must not cause a second one, as the
  // counts of 1 below show.
  first->Init();
  EXPECT_EQ(FacebookSdk::Instance(), first);
  h.Frames(2);
  EXPECT_EQ(engine::GameObject::FindObjectsOfType<FacebookSdk>().size(), 1u);
  EXPECT_EQ(h.log().Count("FacebookSdk Init"), 1u);
  EXPECT_TRUE(SocialPlatform::IsInitialized());
  EXPECT_EQ(SocialPlatform::ActivationCount(), 1);
}

TEST_F(FacebookSdkTest, ANewInstanceOnAStartedServiceOnlyReportsAnActivation) {
  Settings(Quick());
  FacebookSdk::Instance();
  h.Frames(2);
  engine::GameObject::Destroy(FacebookSdk::Instance()->gameObject);
  // The frame lets the destruction take effect before the count is read.
  h.Frames(1);
  EXPECT_EQ(SocialPlatform::ActivationCount(), 1);
  engine::ProcessState::Reset();  // the next run
  // The settings are given again after the reset, before the new instance asks for the service.
  Settings(Quick());
  FacebookSdk::Instance();
  h.Frames(2);
  EXPECT_EQ(SocialPlatform::ActivationCount(), 1);
}

TEST_F(FacebookSdkTest, AFailedStartIsLoggedAndLeavesTheGameAlone) {
  SocialPlatformSettings s = Quick();
  s.initFails = true;
  Settings(s);
  FacebookSdk::Instance();
  h.Frames(2);
  EXPECT_TRUE(h.log().Contains("Failed to Initialize the Facebook SDK"));
  // A failed start reports no activation, and the game's time must go on running at scale 1.
  EXPECT_EQ(SocialPlatform::ActivationCount(), 0);
  EXPECT_EQ(engine::Time::timeScale(), 1);
}

TEST_F(FacebookSdkTest, WhileTheServiceCoversTheGameScaledTimersStopAndThenResumeAtNormalSpeed) {
  SocialPlatformSettings s = Quick();
  // The service covers the game from about 1 s to 3 s. The checks fall at 1.5 s and 2.9 s, inside
  // the cover, and at 3.9 s, after it. The cover has to end by time that the scale does not stop,
  // since the scale is 0 throughout.
  s.coverAt = 1;
  s.coverFor = 2;
  Settings(s);
  FacebookSdk::Instance();
  bool timerDone = false;
  engine::Tweens::DelayedCall(3, [&] { timerDone = true; });  // a game timer of 3 s of game time

  h.Seconds(1.5);
  EXPECT_EQ(engine::Time::timeScale(), 0);
  h.Seconds(1.4);
  EXPECT_EQ(engine::Time::timeScale(), 0);
  h.Seconds(1.0);
  EXPECT_EQ(engine::Time::timeScale(), 1);
  EXPECT_FALSE(timerDone);  // 3.9 s have passed, but the game has seen less than 2
  // Game time was about 1 s before the cover and 0.9 s after it; 2.1 s more makes 4 s, past the
  // timer's 3 s.
  h.Seconds(2.1);
  EXPECT_TRUE(timerDone);
}

TEST_F(FacebookSdkTest, AFrontEndKeyRaisesTheServiceScreenByHand) {
  Settings(Quick());
  FacebookSdk::Instance();
  h.Frames(2);
  // The first toggle covers the game and the second uncovers it; each shows in the time scale
  // after one frame.
  SocialPlatform::ToggleOwnScreen();
  h.Frames(1);
  EXPECT_EQ(engine::Time::timeScale(), 0);
  SocialPlatform::ToggleOwnScreen();
  h.Frames(1);
  EXPECT_EQ(engine::Time::timeScale(), 1);
}
