/*
 * Checks what TarvelSdk's logging calls produce at three outlets: the logger back-ends, the
 * analytics events and the attribution records. The fixture sets the configuration and ready flags
 * directly instead of running start-up, then lets time pass so that the first event is not
 * throttled. From there each test sends events at chosen intervals and compares the outlets. Time
 * moves only through the harness, so the gaps are exact.
 */
#include <gtest/gtest.h>

#include "../services/sdk_test_support.hpp"
#include "telemetry/adjust_manager.hpp"
#include "telemetry/tarvel_logger.hpp"

using Tarvel::GameLoggerAdsState;
using Tarvel::GameLoggerAdsType;
using Tarvel::ObjectArray;
using Tarvel::TarvelSdk;

namespace {

// A back-end on the logger's object that keeps what it is given.
struct RecordingLogger : engine::Behaviour, Tarvel::ILogger {
  // The parameters stay optional, so a missing list and an empty one remain distinguishable.
  std::vector<std::pair<std::string, std::optional<ObjectArray>>> events;
  void Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) override {
    events.emplace_back(eventName, parameters);
  }
  // Revenue and purchase calls are ignored, so the size of events counts Log calls alone.
  void LogAdRevenue(const std::string&, double, const std::string&, const std::optional<ObjectArray>&) override {}
  void LogIAP(const std::string&, double, const std::string&, const std::optional<std::string>&,
              const std::optional<ObjectArray>&) override {}
};

class TarvelSdkTest : public sdktest::SdkTest {
 protected:
  TarvelSdkTest() {
    h.Build([&] {
      auto* go = engine::GameObject::Create("Sdk");
      go->AddComponent<Tarvel::TarvelLogger>();
      recorder = go->AddComponent<RecordingLogger>();
      return go;
    });
    auto& c = Tarvel::TarvelConfig::CONFIG;
    c.adjustAppToken = "t4rv3l1ft2k6";
    c.adjustEventShowInterstitial = "si7k2m";
    c.adjustEventShowRewarded = "sr4p9x";
    c.adjustEventCompleteRewarded = "cr8d3q";
    Tarvel::AdjustManager::Init();
    Tarvel::FirebaseManager::firebaseInitialized = true;
    // While this is false, the ads, play and purchase calls log nothing, so every test but the
    // start-up one relies on it.
    TarvelSdk::isInitialized = true;
    h.Seconds(10);  // past the first throttle window
  }
  void LogAds(GameLoggerAdsType type, GameLoggerAdsState state) { TarvelSdk::LogAds(type, state, "Game_BtnX2Speed", ObjectArray{}); }

  RecordingLogger* recorder = nullptr;
};

}  // namespace

TEST_F(TarvelSdkTest, ASecondAdsEventWithinThreeSecondsIsDroppedWhole) {
  struct Case {
    double gap;
    size_t logged;
  };
  // The two cases sit on either side of the limit: after 2.9 seconds the second event is dropped,
  // after exactly 3.0 it passes.
  for (const Case c : {Case{2.9, 1}, Case{3.0, 2}}) {
    SCOPED_TRACE(c.gap);
    recorder->events.clear();
    // Takes the next SHOW out of the window left by the previous case; without it that SHOW could
    // be dropped and the counts would be off.
    h.Seconds(5);
    // The recorder is cleared for each case but the analytics events pile up, so the difference is
    // what counts: the second case starts at 1 and ends at 3, giving 2.
    const size_t analyticsBefore = sdktest::AnalyticsEvents(h).size();
    LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::SHOW);
    h.Seconds(c.gap);
    LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::COMPLETE);
    EXPECT_EQ(recorder->events.size(), c.logged);
    // The extra analytics event goes with its "log_ads", or not at all.
    EXPECT_EQ(sdktest::AnalyticsEvents(h).size() - analyticsBefore, c.logged);
  }
}

TEST_F(TarvelSdkTest, AdsEventsCarryTypeStateAndPlacementAfterTheCallersPairs) {
  TarvelSdk::LogAds(GameLoggerAdsType::INTERSTITIAL, GameLoggerAdsState::SHOW, "Game_ShowWhenPlay", std::nullopt);
  // The shortest gap that lets the next ads event through.
  h.Seconds(3);
  TarvelSdk::LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::FAIL, "Game_BtnAutoClick", ObjectArray{"k", 1});
  // An assertion that stops the test, because the lines below index into events.
  ASSERT_EQ(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[0].first, "log_ads");
  EXPECT_EQ(*recorder->events[0].second,
            (ObjectArray{"type", "INTERSTITIAL", "state", "SHOW", "placement", "Game_ShowWhenPlay"}));
  // The caller's "k", 1 keeps its place at the front and the three pairs are appended. With
  // nullopt, as in the first event, the list holds just those pairs.
  EXPECT_EQ(*recorder->events[1].second, (ObjectArray{"k", 1, "type", "REWARDED", "state", "FAIL", "placement",
                                                      "Game_BtnAutoClick"}));
  // A failed rewarded ad adds no analytics or attribution event of its own.
  EXPECT_EQ(sdktest::AnalyticsEventNames(h), (std::vector<std::string>{"ad_show_interstitial"}));
  // The single token belongs to the interstitial SHOW.
  EXPECT_EQ(sdktest::AttributionTokens(h), (std::vector<std::string>{"si7k2m"}));
}

TEST_F(TarvelSdkTest, EachAdsShowAndCompletionAddsItsAnalyticsAndAttributionEvent) {
  LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::SHOW);
  h.Seconds(3);
  LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::COMPLETE);
  h.Seconds(3);
  // An OPEN_ADS show still reaches the back-ends, making three events, but adds nothing to
  // analytics or attribution: both lists below stop at two.
  LogAds(GameLoggerAdsType::OPEN_ADS, GameLoggerAdsState::SHOW);
  EXPECT_EQ(recorder->events.size(), 3u);
  EXPECT_EQ(sdktest::AnalyticsEventNames(h), (std::vector<std::string>{"ad_show_rewarded", "ad_complete_rewarded"}));
  EXPECT_EQ(sdktest::AttributionTokens(h), (std::vector<std::string>{"sr4p9x", "cr8d3q"}));
  EXPECT_EQ(sdktest::AnalyticsEvents(h)[0]["parameters"], engine::json::Parse(R"({"success":1})"));
}

TEST_F(TarvelSdkTest, PlayEventsHaveTheirOwnWindowAndCarryTheState) {
  LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::SHOW);
  // No time passes after the ads event, so a window shared between the two kinds would drop this
  // one.
  TarvelSdk::LogPlay(Tarvel::GameLoggerLevelPlayState::WIN, std::nullopt);
  ASSERT_EQ(recorder->events.size(), 2u);
  EXPECT_EQ(recorder->events[1].first, "log_play");
  EXPECT_EQ(*recorder->events[1].second, (ObjectArray{"state", "WIN"}));
}

TEST_F(TarvelSdkTest, NothingIsLoggedBeforeTheSdkStartUpHasRun) {
  // Reverts the fixture's flag, while the back-end and the attribution set-up stay in place; the
  // silence below therefore comes from this flag.
  TarvelSdk::isInitialized = false;
  LogAds(GameLoggerAdsType::REWARDED, GameLoggerAdsState::SHOW);
  TarvelSdk::LogPlay(Tarvel::GameLoggerLevelPlayState::PLAY, std::nullopt);
  TarvelSdk::LogIAP(1.99, "USD");
  EXPECT_TRUE(recorder->events.empty());
  // The recorder ignores purchases, so the LogIAP call has to be checked here.
  EXPECT_TRUE(sdktest::AttributionRecords(h).empty());
}

TEST_F(TarvelSdkTest, PurchasesGoToAttributionWithTheirRevenue) {
  // The fixture leaves the purchase token unset, so it is supplied before the call that needs it.
  Tarvel::TarvelConfig::CONFIG.adjustEventTokenIAP = "ip5w1z";
  TarvelSdk::LogIAP(1.99, "EUR");
  const auto records = sdktest::AttributionRecords(h);
  // Exactly one record, and the test stops otherwise, since records[0] is read next.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["token"], "ip5w1z");
  EXPECT_EQ(records[0]["revenue"], 1.99);
  EXPECT_EQ(records[0]["currency"], "EUR");
}
