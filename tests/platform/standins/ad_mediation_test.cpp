#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform/standins/ad_mediation.hpp"

using namespace engine;
using namespace engine::standins;

namespace {

// Every notification of the stand-in, as "format event unit" lines.
class AdMediationTest : public ::testing::Test {
 protected:
  // The members, harness included, are built before this body runs. The handlers are connected
  // before the test can start anything, so no early notification is missed.
  AdMediationTest() {
    ads().Reset();
    Use("latency=1,init_latency=1,length=5,seed=3");
    // The trailing parameter pack swallows whatever follows the unit name, so one lambda fits
    // signals with different arguments. The text is captured by copy because the returned handler
    // outlives this call.
    auto note = [this](std::string what) {
      return [this, what](const std::string& unit, const auto&...) { events.push_back(what + " " + unit); };
    };
    keep.push_back(ads().initialized.Connect([this] { events.push_back("initialized"); }));
    keep.push_back(ads().rewarded.loaded.Connect(note("rewarded loaded")));
    // Failures get their own handlers so that the error code ends up in the line, as in "rewarded
    // loadFailed r1 NoNetwork".
    keep.push_back(ads().rewarded.loadFailed.Connect([this](const std::string& u, const AdError& e) {
      events.push_back("rewarded loadFailed " + u + " " + AdErrorCodeName(e.code));
    }));
    keep.push_back(ads().rewarded.displayFailed.Connect([this](const std::string& u, const AdError& e, const AdImpression&) {
      events.push_back("rewarded displayFailed " + u + " " + AdErrorCodeName(e.code));
    }));
    keep.push_back(ads().rewarded.displayed.Connect(note("rewarded displayed")));
    keep.push_back(ads().rewarded.revenuePaid.Connect(note("rewarded revenuePaid")));
    keep.push_back(ads().rewarded.rewardReceived.Connect(note("rewarded rewardReceived")));
    keep.push_back(ads().rewarded.hidden.Connect(note("rewarded hidden")));
    keep.push_back(ads().banner.loaded.Connect(note("banner loaded")));
    keep.push_back(ads().banner.revenuePaid.Connect(note("banner revenuePaid")));
    ads().SetSdkKey("key");
  }
  // Runs before the members are destroyed, so anything Reset sets off still finds events and the
  // harness alive.
  ~AdMediationTest() override { ads().Reset(); }

  static AdMediation& ads() { return AdMediation::Instance(); }
  // The schema is applied to this list alone, not to the settings in force, so a test that calls
  // this again repeats latency and init_latency.
  void Use(const std::string& settings) {
    ads().Configure(AdMediationSettings::Schema().Apply(ParseSettingsList(settings)).settings);
  }
  // 1.2 seconds is past the init_latency of 1 that every settings list here uses.
  void Initialize() {
    ads().Initialize();
    h.Seconds(1.2);
    ASSERT_TRUE(ads().IsInitialized());
    events.clear();
  }
  void LoadRewarded() {
    ads().LoadRewardedAd("r1");
    h.Seconds(1.2);
    ASSERT_TRUE(ads().IsRewardedAdReady("r1"));
    events.clear();
  }

  testsupport::Harness h{0.1};
  std::vector<std::string> events;
  // Declared after events and so destroyed first: the connections go before the vector their
  // handlers write to.
  std::vector<Connection> keep;
};

}  // namespace

TEST_F(AdMediationTest, InitializationAndLoadsAnswerLaterOnTheMainThread) {
  ads().Initialize();
  EXPECT_FALSE(ads().IsInitialized());
  // The steps bracket the latency of 1: nothing at 0.9 seconds, the answer by 0.9 + 0.3 = 1.2.
  h.Seconds(0.9);
  EXPECT_TRUE(events.empty());
  h.Seconds(0.3);
  EXPECT_EQ(events, std::vector<std::string>{"initialized"});
  ads().Initialize();  // a second back-end asking again is told again
  h.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"initialized", "initialized"}));
  ads().LoadRewardedAd("r1");
  EXPECT_FALSE(ads().IsRewardedAdReady("r1"));
  h.Seconds(1.2);
  EXPECT_TRUE(ads().IsRewardedAdReady("r1"));
  EXPECT_EQ(events.back(), "rewarded loaded r1");
}

TEST_F(AdMediationTest, AWatchedRewardedAdCountsDownEarnsItsRewardAndThenCloses) {
  Initialize();
  LoadRewarded();
  ads().ShowRewardedAd("r1");
  EXPECT_FALSE(ads().IsRewardedAdReady("r1"));  // shown once
  h.Seconds(2);
  auto shown = ads().Showing();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->adUnitIdentifier, "r1");
  EXPECT_EQ(shown->format, AdFormat::Rewarded);
  // A length of 5 less the 2 seconds run leaves 3, give or take a little more than the 0.1 the
  // harness was built with.
  EXPECT_NEAR(shown->secondsLeft, 3, 0.11);
  EXPECT_TRUE(shown->canClose);
  EXPECT_FALSE(shown->rewardEarned);
  // 2 + 3.3 = 5.3 seconds passes the length of 5, so the ad closes by itself, with the reward
  // reported before hidden.
  h.Seconds(3.3);
  EXPECT_FALSE(ads().Showing());
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded displayed r1", "rewarded revenuePaid r1",
                                              "rewarded rewardReceived r1", "rewarded hidden r1"}));
}

TEST_F(AdMediationTest, TheAdRunsOnUnscaledTime) {
  Initialize();
  LoadRewarded();
  // Set only after the load, so just the ad itself runs with scaled time stopped. The scale is
  // global state and is put back before the checks.
  engine::Time::SetTimeScale(0);
  ads().ShowRewardedAd("r1");
  h.Seconds(5.3);
  engine::Time::SetTimeScale(1);
  EXPECT_FALSE(ads().Showing());
  EXPECT_EQ(events.back(), "rewarded hidden r1");
}

TEST_F(AdMediationTest, APlayerWhoClosesEarlyGetsNoReward) {
  Use("latency=1,init_latency=1,length=5,auto_close=false,close_after=1");
  Initialize();
  LoadRewarded();
  ads().ShowRewardedAd("r1");
  h.Seconds(0.5);
  ads().CloseShownAd();  // the close control is not there yet
  EXPECT_TRUE(ads().Showing());
  // At 0.5 seconds the close was ignored because close_after is 1; at 1.5 it is accepted, still
  // short of the 5 the reward needs. Revenue is paid all the same, as it comes with the display.
  h.Seconds(1);
  ads().CloseShownAd();
  h.Frames(2);
  EXPECT_EQ(events, (std::vector<std::string>{"rewarded displayed r1", "rewarded revenuePaid r1", "rewarded hidden r1"}));
}

TEST_F(AdMediationTest, ShowsFailToDisplayAsConfiguredOrWhenNothingIsLoaded) {
  Initialize();
  ads().ShowRewardedAd("r1");
  h.Frames(2);
  EXPECT_EQ(events, std::vector<std::string>{"rewarded displayFailed r1 AdNotReady"});
  events.clear();
  // Changing the settings leaves the service initialized, and the load still succeeds; only the
  // show fails. The failed show uses up the loaded ad, as the last check confirms.
  Use("latency=1,init_latency=1,fail=1,display_error=DisplayFailed");
  LoadRewarded();
  ads().ShowRewardedAd("r1");
  h.Frames(2);
  EXPECT_EQ(events, std::vector<std::string>{"rewarded displayFailed r1 DisplayFailed"});
  EXPECT_FALSE(ads().IsRewardedAdReady("r1"));
}

TEST_F(AdMediationTest, UnfilledLoadsFailWithTheConfiguredError) {
  Use("latency=1,init_latency=1,fill=0,load_error=NoNetwork");
  Initialize();
  ads().LoadRewardedAd("r1");
  h.Seconds(1.2);
  EXPECT_EQ(events, std::vector<std::string>{"rewarded loadFailed r1 NoNetwork"});
}

TEST_F(AdMediationTest, WithoutAnSdkKeyTheServiceNeverInitializes) {
  testsupport::LogCapture log;
  ads().SetSdkKey("");
  ads().Initialize();
  // Three times the init_latency, so a service that is merely late would have answered by now.
  h.Seconds(3);
  EXPECT_FALSE(ads().IsInitialized());
  EXPECT_TRUE(log.ContainsError("without an SDK key"));
}

TEST_F(AdMediationTest, ABannerIsCreatedHiddenAndPaysOneImpressionPerLoadWhenShown) {
  Initialize();
  ads().CreateBanner("b1", BannerPosition::BottomCenter);
  h.Seconds(1.2);
  EXPECT_EQ(events, std::vector<std::string>{"banner loaded b1"});
  ASSERT_EQ(ads().Views().size(), 1u);
  EXPECT_FALSE(ads().Views()[0].visible);
  EXPECT_EQ(ads().Views()[0].size, (engine::Vector2{320, 50}));
  // Show, hide and show again with no frame between them must still count as one impression for
  // the one load.
  ads().ShowBanner("b1");
  ads().HideBanner("b1");
  ads().ShowBanner("b1");
  h.Frames(2);
  EXPECT_TRUE(ads().Views()[0].visible);
  EXPECT_EQ(events, (std::vector<std::string>{"banner loaded b1", "banner revenuePaid b1"}));
}
