// Strength for time away: the grant at the start of play after the stored
// last-seen time, its welcome-back card, and the card's rewarded ad that
// grants it once more. On the small game scene with the shipped
// configuration (a lift every 1 s wait + 1 s lifting, 1 strength with the
// starting item) and the authored popup templates.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/content/popups.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "game/offline_progress.hpp"
#include "game/popup_welcome_back.hpp"
#include "game_test_scene.hpp"
#include "param_names.hpp"
#include "platform/core/clock.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/tap.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"
#include "services/tarvel_config.hpp"

namespace {

using testsupport::PrintTo;

constexpr int64_t MINUTE = 60'000;
constexpr int64_t HOUR = 60 * MINUTE;

// The last run was last seen `awayMillis` before the wall clock (none: no
// run was ever seen); the game then starts.
class OfflineStart {
 public:
  explicit OfflineStart(std::optional<int64_t> awayMillis, std::optional<int64_t> capMinutes = std::nullopt,
                        int32_t item = 0, int32_t liftingLevel = 0, const std::function<void()>& beforeStart = {}) {
    if (awayMillis) {
      LastSeenData::INSTANCE = std::make_unique<LastSeenData>();
      LastSeenData::INSTANCE->wallMillis = wall.NowMillis() - *awayMillis;
      LastSeenData::Save();
      LastSeenData::INSTANCE.reset();  // the start reads the store, as a new run would
    }
    scene.emplace(h);
    if (capMinutes) Tarvel::RemoteConfig::CONFIG.offlineMaxMinutes = *capMinutes;
    GameData& data = *GameData::INSTANCE;
    data.itemIdUsed = item;
    data.upgradeLiftingSpeed = liftingLevel;
    GameManager::upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
    app::content::RegisterPopups();
    if (beforeStart) beforeStart();
    h.Frames(1);  // the controller's Start: the start of play
  }

  engine::ManualWallClock wall;
  testsupport::Harness h;
  std::optional<gametest::GameTestScene> scene;
};

struct GrantCase {
  const char* name;
  std::optional<int64_t> awayMillis;
  std::optional<int64_t> capMinutes;  // the remote value; none: the default
  int32_t item, liftingLevel;
  int64_t strength;                   // granted; 0: no card either
  const char* awayText;
};

// The starting item lifts 1 every 2 s. Item 1 lifts 2, and at lifting level 2
// a lift takes 0.81 s: 1988 lifts in an hour (3600 / 1.81).
const GrantCase GRANTS[] = {
    {"NoRunWasEverSeen", std::nullopt, std::nullopt, 0, 0, 0, ""},
    {"UnderFiveMinutes", 5 * MINUTE - 1000, std::nullopt, 0, 0, 0, ""},
    {"FiveMinutes", 5 * MINUTE, std::nullopt, 0, 0, 150, "You were away 5 min"},
    {"ThreeHoursCountTwo", 3 * HOUR, std::nullopt, 0, 0, 3600, "You were away 3 h (2 h count)"},
    {"AClockTenYearsAheadCountsTwoHours", 10 * 8766 * HOUR, std::nullopt, 0, 0, 3600,
     "You were away 87660 h (2 h count)"},
    {"AClockSetBack", -3 * HOUR, std::nullopt, 0, 0, 0, ""},
    {"AClockSetBackByAMoment", -1, std::nullopt, 0, 0, 0, ""},
    {"SwitchedOffByZero", 3 * HOUR, 0, 0, 0, 0, ""},
    {"ARemoteCapOfThirtyMinutes", 3 * HOUR, 30, 0, 0, 900, "You were away 3 h (30 min count)"},
    {"TheEquippedItemAtTheCurrentLiftingSpeed", 1 * HOUR, std::nullopt, 1, 2, 3976, "You were away 1 h"},
};

class OfflineGrants : public ::testing::TestWithParam<GrantCase> {};

}  // namespace

TEST_P(OfflineGrants, GrantTheIdleLiftsOfTheTimeAwayUpToTheCapAndShowTheCard) {
  const GrantCase& c = GetParam();
  OfflineStart start(c.awayMillis, c.capMinutes, c.item, c.liftingLevel);
  // No lift of this run has come yet: the strength is the grant alone.
  EXPECT_EQ(GameData::INSTANCE->strength, c.strength);
  EXPECT_EQ(GameData::INSTANCE->totalStrength, c.strength);
  ASSERT_EQ(PopupWelcomeBack::IsAwake(), c.strength > 0);
  if (c.strength == 0) return;

  PopupWelcomeBack* card = PopupWelcomeBack::INSTANCE();
  EXPECT_EQ(card->textMessage->text,
            "Welcome back:\n+" + std::to_string(c.strength) + " strength\nwhile you were away");
  EXPECT_EQ(card->textAway->text, c.awayText);
  EXPECT_TRUE(card->btnDouble->gameObject->activeSelf());
  // The time is spent: the last-seen time went with the grant.
  LastSeenData::Init();
  EXPECT_EQ(LastSeenData::INSTANCE->wallMillis, start.wall.NowMillis());
}

INSTANTIATE_TEST_SUITE_P(TimeAway, OfflineGrants, ::testing::ValuesIn(GRANTS),
                         testsupport::CaseName());

// The last-seen time follows the progress's saves, so a start soon after
// grants nothing, and quitting writes it exactly.
TEST(OfflineLastSeen, FollowsEverySaveAndTheQuitSoTimeIsGrantedOnce) {
  OfflineStart start(3 * HOUR);
  ASSERT_EQ(GameData::INSTANCE->strength, 3600);
  start.wall.AdvanceMillis(10'000);
  start.h.Seconds(10);  // idle lifts: each one saves
  LastSeenData::Init();
  EXPECT_GE(LastSeenData::INSTANCE->wallMillis, start.wall.NowMillis() - 2'000);
  start.wall.AdvanceMillis(777);
  start.h.Quit();
  LastSeenData::Init();
  EXPECT_EQ(LastSeenData::INSTANCE->wallMillis, start.wall.NowMillis());

  OfflineProgress* keeper = OfflineProgress::INSTANCE.Get();
  ASSERT_NE(keeper, nullptr);
  // As the next start would reckon it, a minute later.
  const Offline::Reckoning next = Offline::Reckon(LastSeenData::INSTANCE->wallMillis, start.wall.NowMillis() + MINUTE,
                                                  120, Offline::IdleCycleSeconds(), 1);
  EXPECT_EQ(next.verdict, Offline::Verdict::TooShort);
  EXPECT_EQ(keeper->ResumeFromLastRun().verdict, Offline::Verdict::NeverSeen) << "a second call does nothing";
}

namespace {

// The card's ad, through the ad facade and the ad-mediation stand-in (which
// fills every request; a watched ad lasts 5 s).
struct DoubleCase {
  const char* name;
  bool closeEarly;  // the player closes the ad before its reward
  bool doubled;
};

class WelcomeBackAd : public ::testing::TestWithParam<DoubleCase> {};

}  // namespace

TEST_P(WelcomeBackAd, GrantsTheSameAgainOnceWhenWatchedToTheEnd) {
  engine::standins::AdMediationSettings ads;
  ads.closeEarly = GetParam().closeEarly;
  ads.seed = 1;
  engine::standins::AdMediation::Instance().Reset(ads);
  Tarvel::TarvelConfig::CONFIG.maxRewarded = "rewarded-unit";
  OfflineStart start(3 * HOUR, std::nullopt, 0, 0, [] { Tarvel::TarvelAdsSdk::InitAds(); });
  ASSERT_TRUE(PopupWelcomeBack::IsAwake());
  PopupWelcomeBack* card = PopupWelcomeBack::INSTANCE();

  // A press already on its way when the card appears is not the card's.
  ASSERT_TRUE(engine::ui::Tap(card->btnDouble->gameObject));
  start.h.Frames(1);
  EXPECT_EQ(card->textStatus->text, "") << "the button heard the press";
  start.h.Seconds(3);  // the card grown; the stand-in started and has an ad loaded
  ASSERT_TRUE(Tarvel::TarvelAdsSdk::IsRewardedReady());

  const int64_t before = GameData::INSTANCE->totalStrength - 3600;  // the lifts of this run so far
  ASSERT_TRUE(engine::ui::Tap(card->btnDouble->gameObject));
  start.h.Frames(1);
  ASSERT_TRUE(engine::standins::AdMediation::Instance().IsShowing());
  EXPECT_FALSE(card->btnDouble->gameObject->activeSelf()) << "one ad at a time";
  start.h.Seconds(7);
  ASSERT_FALSE(engine::standins::AdMediation::Instance().IsShowing());

  const int64_t lifted = GameData::INSTANCE->totalStrength - 3600 - before;  // idle lifts meanwhile and the grant
  if (GetParam().doubled) {
    EXPECT_GE(lifted, 3600);
    EXPECT_LT(lifted, 3600 + 10);
    start.h.Seconds(0.5);
    EXPECT_FALSE(PopupWelcomeBack::IsAwake()) << "the reward closes the card";
  } else {
    EXPECT_LT(lifted, 10);
    ASSERT_TRUE(PopupWelcomeBack::IsAwake());
    EXPECT_EQ(card->textStatus->text, "No ad to watch right now");
    EXPECT_TRUE(card->btnDouble->gameObject->activeSelf()) << "the offer stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Ads, WelcomeBackAd,
                         ::testing::Values(DoubleCase{"WatchedToTheEnd", false, true},
                                           DoubleCase{"ClosedEarly", true, false}),
                         testsupport::CaseName());
