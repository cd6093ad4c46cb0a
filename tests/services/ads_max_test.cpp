#include <gtest/gtest.h>

#include "sdk_test_support.hpp"
#include "services/ads_debug.hpp"
#include "services/ads_max.hpp"

using engine::standins::AdMediation;
using Tarvel::AdsMax;

namespace {

class AdsMaxTest : public sdktest::SdkTest {
 protected:
  // The unit names go into the shared config before Start constructs AdsMax. No top banner unit is
  // set, which the banner test relies on.
  AdsMaxTest() {
    auto& c = Tarvel::TarvelConfig::CONFIG;
    c.maxInterstitial = "inter-unit";
    c.maxRewarded = "rewarded-unit";
    c.maxBannerBottom = "bottom-unit";
  }
  // The given settings are laid over a new QuickAds base, so options from an earlier call do not
  // carry over.
  void Ads(const std::string& settings) {
    AdMediation::Instance().Configure(engine::standins::AdMediationSettings::Schema()
                                          .Apply(engine::ParseSettingsList(settings), sdktest::QuickAds())
                                          .settings);
  }
  // Makes the back-end and waits until both full-screen units answered once.
  void Start() {
    ads = std::make_unique<AdsMax>();
    ASSERT_TRUE(RunUntil([&] { return h.log().Contains("MAX: Initialized"); }));
  }
  // Counts every matching line since the log was last cleared. Waiting for a second occurrence
  // therefore needs count 2, or the first one would satisfy it at once.
  bool WaitForLog(const std::string& text, size_t count = 1) {
    return RunUntil([&] { return h.log().Count(text) >= count; }, 2000);
  }

  // As a member of the derived fixture it is destroyed before the base fixture's members.
  std::unique_ptr<AdsMax> ads;
};

}  // namespace

TEST_F(AdsMaxTest, FailedLoadsRetryAfterDoublingDelaysUpTo64SecondsAndASuccessResetsThem) {
  Ads("fill=0");
  Start();
  const std::string loading = "MAX: Interstitial is loading...";
  std::vector<double> loadTimes;
  size_t seen = 0;
  // Eight loads give the seven gaps compared below. Those delays add up to 190 seconds, so the
  // limit of 400 ends the loop only if the retries stall.
  while (loadTimes.size() < 8 && engine::Time::unscaledTimeAsDouble() < 400) {
    // Stepping one frame at a time dates each load to the frame in which its line appeared.
    if (h.log().Count(loading) > seen) {
      seen = h.log().Count(loading);
      loadTimes.push_back(engine::Time::unscaledTimeAsDouble());
    }
    h.Frames(1);
  }
  ASSERT_EQ(loadTimes.size(), 8u);
  const std::vector<int> delays = {2, 4, 8, 16, 32, 64, 64};
  for (size_t i = 0; i < delays.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(h.log().Contains("MAX: Interstital load failed with error code NoFill\nRetrying in " +
                                 std::to_string(delays[i]) + "s..."));
    const double waited = loadTimes[i + 1] - loadTimes[i];
    EXPECT_GE(waited, delays[i]);
    EXPECT_LE(waited, delays[i] + 0.5);  // a few frames of delivery
  }
  // The rewarded unit backs off as well, and has reached the same ceiling.
  EXPECT_TRUE(h.log().Contains("MAX: Rewarded Video load failed with error code NoFill\nRetrying in 64s..."));

  Ads("fill=1");
  // This success is what should reset the delay, but the reset only shows at the next failure,
  // which the following lines provoke.
  ASSERT_TRUE(WaitForLog("MAX: Interstitial is loaded"));
  Ads("fill=0,fail=1");  // the display fails, so a fresh load starts at once, and fails
  // The first phase already logged a failure with a 2s retry. Without clearing, both checks below
  // would match that old line.
  h.log().Clear();
  ads->ShowInterstitial(nullptr);
  ASSERT_TRUE(WaitForLog("MAX: Interstital load failed"));
  EXPECT_TRUE(h.log().Contains("MAX: Interstital load failed with error code NoFill\nRetrying in 2s..."));
}

TEST_F(AdsMaxTest, TheRewardIsEarnedOnlyWhenItCameBeforeTheAdClosed) {
  Start();
  ASSERT_TRUE(WaitForLog("MAX: Rewarded Video is loaded"));
  std::vector<bool> results;
  ads->ShowRewarded([&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(WaitForLog("MAX: Rewarded Video dismissed"));
  const auto texts = h.log().Texts();
  // Gives the position of a line in the log, or the size of the list if it is absent, so a missing
  // earlier line also fails the order checks.
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_LT(at("MAX: Rewarded Video displayed"), at("Rewarded Video received reward"));
  EXPECT_LT(at("Rewarded Video received reward"), at("MAX: Rewarded Video dismissed"));

  Ads("close_early=true");  // the next ad starts unrewarded and is left half way
  // The count is 2 because the first ad's loaded line is still in the log.
  ASSERT_TRUE(WaitForLog("MAX: Rewarded Video is loaded", 2));
  ads->ShowRewarded([&](bool ok) { results.push_back(ok); });
  ASSERT_TRUE(WaitForLog("MAX: Rewarded Video dismissed", 2));
  // The single line belongs to the first ad, so the second was closed without a reward and its
  // completion got false.
  EXPECT_EQ(h.log().Count("Rewarded Video received reward"), 1u);
  EXPECT_EQ(results, (std::vector<bool>{true, false}));
}

TEST_F(AdsMaxTest, ADisplayFailureLeavesTheCompletionUnansweredAndLoadsAnewAtOnce) {
  Ads("fail=1");
  Start();
  ASSERT_TRUE(WaitForLog("MAX: Rewarded Video is loaded"));
  bool answered = false;
  ads->ShowRewarded([&](bool) { answered = true; });
  ASSERT_TRUE(WaitForLog("MAX: Rewarded Video failed to display with error code: DisplayFailed"));
  // One load came from the start and one from the failed display. The count is checked as soon as
  // the failure is seen, so a delayed retry would not pass.
  EXPECT_EQ(h.log().Count("MAX: Rewarded video is loading..."), 2u);
  // Gives a late answer time to arrive before concluding that none comes.
  h.Seconds(10);
  EXPECT_FALSE(answered);
}

TEST_F(AdsMaxTest, BannerSetUpCreatesTheConfiguredBannerHiddenAndTopPassesAnEmptyUnit) {
  Start();
  ASSERT_TRUE(WaitForLog("MAX: Banner loaded"));
  const auto views = AdMediation::Instance().Views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].adUnitIdentifier, "bottom-unit");
  EXPECT_EQ(views[0].position, engine::standins::BannerPosition::BottomCenter);
  EXPECT_EQ(views[0].background, (engine::Color{0, 0, 0, 0}));
  EXPECT_FALSE(views[0].visible);
  ads->SetBannerPosition(Tarvel::AdsBannerPosition::Top);
  ads->ShowBanner();
  EXPECT_TRUE(h.log().ContainsError("AdMediation: no ad view \"\" to show"));
  EXPECT_EQ(ads->GetBannerSize(), (engine::Vector2{320, 50}));
}

TEST_F(AdsMaxTest, APaidBannerImpressionGivesTheAnalyticsEventTheLogLineAndTheAttributionRecord) {
  engine::standins::Attribution::Start({"t4rv3l1ft2k6", engine::standins::AttributionEnvironment::Production,
                                        engine::standins::AttributionLogLevel::Suppress});
  Start();
  ASSERT_TRUE(WaitForLog("MAX: Banner loaded"));
  // The position selects the unit, so it is set before showing; the event and the record below
  // both name the bottom unit.
  ads->SetBannerPosition(Tarvel::AdsBannerPosition::Bottom);
  ads->ShowBanner();
  ASSERT_TRUE(WaitForLog("MAX: Banner ad revenue paid"));

  const auto events = sdktest::AnalyticsEvents(h);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["event"], "ad_impression");
  // Comparing the dumped text fixes the order of the keys and the number format as well as the
  // values.
  EXPECT_EQ(engine::json::Dump(events[0]["parameters"]),
            R"({"ad_platform":"AppLovin","ad_source":"Stand-in Exchange","ad_unit_name":"bottom-unit",)"
            R"("ad_format":"BANNER","value":0.01,"currency":"USD"})");
  const auto records = sdktest::AttributionRecords(h);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["kind"], "ad_revenue");
  EXPECT_EQ(records[0]["source"], "applovin_max_sdk");
  EXPECT_EQ(records[0]["revenue"], 0.01);
  EXPECT_EQ(records[0]["currency"], "USD");
  EXPECT_EQ(records[0]["network"], "Stand-in Exchange");
  EXPECT_EQ(records[0]["adUnit"], "bottom-unit");
}

TEST(AdsDebug, AnswersAtOnceAsIfEveryAdWereReadyAndEveryRewardEarned) {
  // No harness is created and no frames run, so both callbacks have to be called inside the Show
  // calls themselves.
  testsupport::LogCapture log;
  Tarvel::AdsDebug ads;
  bool rewarded = false, closed = false;
  ads.ShowRewarded([&](bool ok) { rewarded = ok; });
  ads.ShowInterstitial([&] { closed = true; });
  EXPECT_TRUE(rewarded && closed);
  EXPECT_TRUE(ads.IsInterstitialReady() && ads.IsRewardedReady());
  // The exact list also shows that the two readiness queries log nothing.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Ads: Show reward called", "Ads: Show interstitial called"}));
}
