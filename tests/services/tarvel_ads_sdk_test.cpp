/*
 * Exercises the ad facade against a fake back-end on clocks the test moves by hand. A request goes
 * through TarvelAdsSdk, which refuses it, answers it at once or passes it to the FakeAds installed
 * by the fixture; the fake counts the call and keeps the callback, so an ad stays open until the
 * test closes it. The start delay follows the wall clock and the spacing between ads the unscaled
 * application time, so tests move one or the other. Tests that loop over cases reset the process
 * state and install a new fake for each case.
 */
#include <gtest/gtest.h>

#include "platform/core/process_state.hpp"
#include "platform/core/routine.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "sdk_test_support.hpp"
#include "telemetry/tarvel_logger.hpp"

using Tarvel::AdsBannerPosition;
using Tarvel::RemoteConfig;
using Tarvel::TarvelAdsSdk;

namespace {

// A back-end that records what the facade asks and lets the test close ads.
class FakeAds : public Tarvel::IAdsManager {
 public:
  // The two ready flags are what the facade is told when it asks, so clearing one makes the
  // back-end refuse that kind of ad.
  bool interstitialReady = true;
  bool rewardedReady = true;
  int interstitialShows = 0;
  int rewardedShows = 0;
  std::vector<std::string> bannerCalls;
  // Empty until the matching Show call has reached the fake. Calling one earlier throws
  // std::bad_function_call, so a test that closes an ad also proves that the request got through.
  std::function<void()> closeInterstitial;
  std::function<void(bool)> closeRewarded;

  void ConstructPaidCallback(std::function<void(int64_t, const std::string&)>) override {}
  void ConstructBannerLoadedCallback(std::function<void()>) override {}
  void ShowInterstitial(std::function<void()> onClosed) override {
    ++interstitialShows;
    closeInterstitial = std::move(onClosed);
  }
  void ShowRewarded(std::function<void(bool)> onRewarded) override {
    ++rewardedShows;
    closeRewarded = std::move(onRewarded);
  }
  void SetBannerPosition(AdsBannerPosition p) override {
    // Position and visibility calls share one list so that a test can check their order as well as
    // their number.
    bannerCalls.push_back(p == AdsBannerPosition::Bottom ? "position Bottom" : "position other");
  }
  void ShowBanner() override { bannerCalls.push_back("show"); }
  void HideBanner() override { bannerCalls.push_back("hide"); }
  bool IsRewardedReady() override { return rewardedReady; }
  bool IsInterstitialReady() override { return interstitialReady; }
  engine::Vector2 GetBannerSize() override { return {320, 50}; }
};

// The game's periodic interstitial check as the game controller runs it: a
// routine on game time that asks the facade every
// timeToCheckShowInterstitialInGame seconds, read anew before every wait.
struct InterstitialChecks : engine::Behaviour {
  engine::Routine Run() {
    while (true) {
      co_await engine::WaitForSeconds{static_cast<float>(RemoteConfig::CONFIG.timeToCheckShowInterstitialInGame)};
      // Counted before the request, so the number includes checks whose interstitial is refused.
      ++checks;
      TarvelAdsSdk::ShowInterstitial(nullptr, "Game_ShowWhenPlay", {});
    }
  }
  int checks = 0;
};

class TarvelAdsSdkTest : public sdktest::SdkTest {
 protected:
  TarvelAdsSdkTest() {
    auto owned = std::make_unique<FakeAds>();
    // Ownership moves to the facade on the next line, so the pointer is taken first. Tests that
    // install another back-end must use their own pointer from then on.
    ads = owned.get();
    TarvelAdsSdk::InstallAdsManager(std::move(owned));
    InstalledSecondsAgo(1024);  // well past every start delay
    h.SetFrameSeconds(0.5);
  }
  // Runs until the unscaled application time is `seconds`.
  void At(double seconds) { h.Seconds(seconds - engine::Time::unscaledTimeAsDouble()); }
  bool RequestInterstitial() { return TarvelAdsSdk::ShowInterstitial(nullptr, "Game_ShowWhenPlay", {}); }

  FakeAds* ads = nullptr;
};

}  // namespace

TEST_F(TarvelAdsSdkTest, FreeAdsGrantEveryRewardAtOnceWithoutTheBackEndOrTheLog) {
  Tarvel::TarvelConfig::CONFIG.freeAds = true;
  int rewards = 0, closes = 0;
  // A failed answer would add 100, so a total of 1 proves exactly one callback, and that it was a
  // success.
  TarvelAdsSdk::ShowRewarded([&](bool ok) { rewards += ok ? 1 : 100; }, "Game_BtnX2Speed", {});
  EXPECT_TRUE(TarvelAdsSdk::ShowInterstitial([&] { ++closes; }, "Game_ShowWhenPlay", {}));
  TarvelAdsSdk::ShowBanner(0, 0, AdsBannerPosition::Bottom);
  EXPECT_EQ(rewards, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(ads->rewardedShows + ads->interstitialShows, 0);
  EXPECT_TRUE(ads->bannerCalls.empty());
  EXPECT_TRUE(h.log().Texts().empty());
}

TEST_F(TarvelAdsSdkTest, WithoutABackEndEveryRequestIsAnsweredAtOnceWithFailure) {
  TarvelAdsSdk::InstallAdsManager(nullptr);
  // Keeping each answer, not just the last, lets the comparison with {false} prove that the
  // callback ran exactly once.
  std::vector<bool> rewards;
  int closes = 0;
  TarvelAdsSdk::ShowRewarded([&](bool ok) { rewards.push_back(ok); }, "Game_BtnX2Speed", {});
  EXPECT_FALSE(TarvelAdsSdk::ShowInterstitial([&] { ++closes; }, "Game_ShowWhenPlay", {}));
  TarvelAdsSdk::ShowBanner(0, 0, AdsBannerPosition::Bottom);
  EXPECT_EQ(rewards, std::vector<bool>{false});
  // The close callback runs although the request returned false, so a caller can continue its flow
  // from the callback alone.
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(TarvelAdsSdk::IsRewardedReady());
  EXPECT_EQ(TarvelAdsSdk::GetBannerSize(), (engine::Vector2{0, 0}));
}

TEST_F(TarvelAdsSdkTest, ABackEndThatIsNotReadyIsAnsweredAtOnceAndNothingIsLogged) {
  ads->rewardedReady = ads->interstitialReady = false;
  std::vector<bool> rewards;
  int closes = 0;
  TarvelAdsSdk::ShowRewarded([&](bool ok) { rewards.push_back(ok); }, "Game_BtnX2Speed", {});
  EXPECT_FALSE(TarvelAdsSdk::ShowInterstitial([&] { ++closes; }, "Game_ShowWhenPlay", {}));
  EXPECT_EQ(rewards, std::vector<bool>{false});
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(ads->rewardedShows + ads->interstitialShows, 0);
  EXPECT_TRUE(h.log().Texts().empty());
}

// The steps come from holding the time in a float. With 24 significant bits, neighbouring values
// between 2^30 and 2^31 seconds lie 128 apart. At 64 s now is exactly halfway and the tie goes to
// the even neighbour, here the install step, giving 0, which is under 60; at 65 s it rounds up and
// gives 128, which is over.
TEST_F(TarvelAdsSdkTest, TheStartDelayCountsInWholeStepsOf128Seconds) {
  struct Case {
    int64_t secondsSinceInstall;
    bool shows;
  };
  // With the default start delay of 60 s. The install time sits on a step;
  // now is rounded to the nearest step, so up to 64 s after install the
  // difference reads 0, and from 65 s on it reads 128.
  for (const Case c : {Case{0, false}, Case{60, false}, Case{64, false}, Case{65, true}, Case{128, true}}) {
    SCOPED_TRACE(c.secondsSinceInstall);
    // Drops what the previous case left in the facade, so an interstitial shown there cannot
    // affect this case through the spacing.
    sdktest::ResetServiceLayer();
    auto owned = std::make_unique<FakeAds>();
    TarvelAdsSdk::InstallAdsManager(std::move(owned));
    TarvelAdsSdk::SetInstallTime(static_cast<float>(wall.NowMillis() / 1000));  // a multiple of 128
    wall.AdvanceMillis(c.secondsSinceInstall * 1000);
    h.log().Clear();
    EXPECT_EQ(RequestInterstitial(), c.shows);
    // A refusal by the start delay is silent, unlike one by the spacing, which writes a line.
    EXPECT_TRUE(h.log().Texts().empty());
    // Puts the wall clock back so that the next install time is again a multiple of 128.
    wall.AdvanceMillis(-c.secondsSinceInstall * 1000);
  }
}

// With the default spacing of 30 s, the ad opened at 100 and closed at 130 blocks a request at
// 150, because 150 - 130 = 20. Measured from the opening the difference would be 50 and the ad
// would show.
TEST_F(TarvelAdsSdkTest, ClosingAnInterstitialMovesTheSpacingReference) {
  At(100);
  ASSERT_TRUE(RequestInterstitial());
  At(130);
  ads->closeInterstitial();
  At(150);
  EXPECT_FALSE(RequestInterstitial());
  EXPECT_TRUE(
      h.log().Contains("Interstitial not show: Time diff to last interstitial show time is not enough 20s"));
  // Exactly 30 s after the close is enough: the limit itself is allowed.
  At(160);
  EXPECT_TRUE(RequestInterstitial());
  EXPECT_EQ(ads->interstitialShows, 2);
}

// Closing at 140 leaves 40 s since the start, so the interstitial shows; closing at 120 leaves 20
// s, so it does not. Measured from the close, the difference would be 0 and both would be refused.
TEST_F(TarvelAdsSdkTest, AnInterstitialAskedForInsideTheRewardIsMeasuredFromTheRewardedStart) {
  struct Case {
    double closedAt;
    bool interstitialShows;
  };
  // The rewarded ad starts at 100; the spacing is the default 30 s.
  for (const Case c : {Case{140, true}, Case{120, false}}) {
    SCOPED_TRACE(c.closedAt);
    engine::ProcessState::Reset();
    auto owned = std::make_unique<FakeAds>();
    FakeAds* fake = owned.get();
    TarvelAdsSdk::InstallAdsManager(std::move(owned));
    h.SetFrameSeconds(0.5);
    // Taken relative to the current time, so the case does not depend on where the previous one
    // left the clock. The case times count from 100, hence the subtraction further down.
    const double start = engine::Time::unscaledTimeAsDouble() + 100;
    At(start);
    bool interstitial = false;
    // The request is made inside the reward callback, before closeRewarded returns, which is the
    // moment under test.
    TarvelAdsSdk::ShowRewarded([&](bool ok) { interstitial = ok && RequestInterstitial(); }, "Game_ViewNextItem_BtnBuyRewarded", {});
    At(start + (c.closedAt - 100));
    fake->closeRewarded(true);
    EXPECT_EQ(interstitial, c.interstitialShows);
  }
}

TEST_F(TarvelAdsSdkTest, RemoveAdsRefusesInterstitialsAndBannersButNotRewardedAds) {
  TarvelAdsSdk::SetRemoveAds(true);
  EXPECT_FALSE(RequestInterstitial());
  TarvelAdsSdk::ShowBanner(0, 0, AdsBannerPosition::Bottom);
  bool rewarded = false;
  TarvelAdsSdk::ShowRewarded([&](bool ok) { rewarded = ok; }, "Game_BtnAutoClick", {});
  ads->closeRewarded(true);
  EXPECT_TRUE(rewarded);
  EXPECT_EQ(ads->interstitialShows, 0);
  EXPECT_TRUE(ads->bannerCalls.empty());
}

TEST_F(TarvelAdsSdkTest, TheBannerShowsFromItsMinimumLevel) {
  // Both numbers passed to ShowBanner are 0, so a minimum of 1 refuses the banner and a minimum of
  // 0 admits it.
  RemoteConfig::CONFIG.minLevelToShowBanner = 1;
  TarvelAdsSdk::ShowBanner(0, 0, AdsBannerPosition::Bottom);
  EXPECT_TRUE(ads->bannerCalls.empty());
  RemoteConfig::CONFIG.minLevelToShowBanner = 0;
  // Without a start delay for banners, only the level decides the second request.
  RemoteConfig::CONFIG.timeStartToShowBanner = 0;
  TarvelAdsSdk::ShowBanner(0, 0, AdsBannerPosition::Bottom);
  // The position has to reach the back-end before the banner is shown.
  EXPECT_EQ(ads->bannerCalls, (std::vector<std::string>{"position Bottom", "show"}));
}

TEST_F(TarvelAdsSdkTest, ShowsAndCompletionsAreLoggedThroughTheSdk) {
  // The flag is set directly instead of running the SDK's own start. The expected lines are
  // written by TarvelLogger, so the component is built before the first ad is requested.
  Tarvel::TarvelSdk::isInitialized = true;
  Tarvel::TarvelSdk::ConnectAdFacade();
  h.Build([] {
    auto* go = engine::GameObject::Create("Sdk");
    go->AddComponent<Tarvel::TarvelLogger>();
    return go;
  });
  At(10);
  bool rewarded = false;
  TarvelAdsSdk::ShowRewarded([&](bool ok) { rewarded = ok; }, "Game_BtnX2Speed", {});
  At(40);
  ads->closeRewarded(true);
  EXPECT_TRUE(rewarded);
  EXPECT_TRUE(h.log().Contains(
      R"(TarvelLogger: eventName=log_ads, params=["type","REWARDED","state","SHOW","placement","Game_BtnX2Speed"])"));
  EXPECT_TRUE(h.log().Contains(
      R"(TarvelLogger: eventName=log_ads, params=["type","REWARDED","state","COMPLETE","placement","Game_BtnX2Speed"])"));
}

// A studio switches interstitials off with a spacing of 10^8 s. Over six
// hours of play, with the remote values fetched and loaded as in a run and
// the game's check every minute, none shows; the same run with the default
// spacing shows one at every check.
TEST_F(TarvelAdsSdkTest, AHundredMillionSecondSpacingMeansNoInterstitialInAHeadlessRun) {
  struct Case {
    const char* spacing;
    bool shows;
  };
  for (const Case c : {Case{"30", true}, Case{"100000000", false}}) {
    SCOPED_TRACE(c.spacing);
    sdktest::ResetServiceLayer(sdktest::QuickAds());
    auto owned = std::make_unique<FakeAds>();
    FakeAds* fake = owned.get();
    TarvelAdsSdk::InstallAdsManager(std::move(owned));
    InstalledSecondsAgo(1024);
    // A quarter second is exact in binary, so the frames add up to whole minutes without drift and
    // the number of checks can be compared exactly.
    h.SetFrameSeconds(0.25);
    wall.AdvanceMillis(60'000);  // past the minimum fetch interval
    // The source has to be in place before _InitFirebase starts the fetch that reads it.
    engine::standins::RemoteConfigService::SetSource(
        WriteDataFile("remote.json", std::string(R"({"timeBetweenShowInterstitial": ")") + c.spacing +
                                         R"(", "timeToCheckShowInterstitialInGame": "60"})")
            .string());
    Tarvel::FirebaseManager::_InitFirebase();
    ASSERT_TRUE(RunUntil([&] { return h.log().Contains("LoadRemoteConfig Complete"); }));
    // Both 30 and 10^8 are exact as floats, so comparing for equality is sound.
    ASSERT_EQ(RemoteConfig::CONFIG.timeBetweenShowInterstitial, std::stof(c.spacing));

    InterstitialChecks* checks = nullptr;
    h.Build([&] {
      auto* go = engine::GameObject::Create("Checks");
      checks = go->AddComponent<InterstitialChecks>();
      return go;
    });
    checks->StartCoroutine(checks->Run());
    // Leaves only lines from the play time to be counted, and keeps the next case from taking this
    // case's "LoadRemoteConfig Complete" for its own.
    h.log().Clear();
    h.Seconds(6 * 3600);
    // One check every 60 s for 21600 s makes 360.
    EXPECT_EQ(checks->checks, 6 * 60);
    // At the default spacing the 60 s between checks exceeds 30 s, so each check shows an ad. At
    // 10^8 s even the first check is refused, though no interstitial came before it.
    EXPECT_EQ(fake->interstitialShows, c.shows ? checks->checks : 0);
    EXPECT_EQ(h.log().Count("Interstitial not show: "), c.shows ? 0u : static_cast<size_t>(checks->checks));
    EXPECT_FALSE(h.log().ContainsError(""));
  }
}
