// The game controller's timers and popup buttons: the offer popups taking
// turns, the offer after a costly unlock, the periodic interstitial.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/content/panels.hpp"
#include "game/game_controller.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_x2_speed.hpp"
#include "game_ui_fixture.hpp"
#include "param_names.hpp"
#include "platform/core/time.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/screen_cover.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/ui_elements.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace {

using testsupport::PrintTo;

using gametest::GameUiTest;

// Puts one controller on the test canvas and lets each test move game time with h.Seconds. Times
// in the tests add up from the end of SetUp, so every wait, including the one inside Decline,
// counts towards the next timer.
class GameTimers : public GameUiTest {
 protected:
  // The buttons and the badge are assigned inside the Build callback, before the controller is
  // handed back, so they are in place by the frame that starts the timers.
  void SetUp() override {
    GameUiTest::SetUp();
    view = MakeCurrentItemView();
    controller = Build([&] {
      auto* made = engine::GameObject::Create("GameController")->AddComponent<GameController>();
      const app::content::kit::Place place{{0.5f, 0.5f}, {0, 0}, {200, 100}};
      made->btnBag = app::content::kit::MakeButton("BtnBag", canvas->transform, place, {}, "Bag");
      made->btnUpgrade = app::content::kit::MakeButton("BtnUpgrade", canvas->transform, place, {}, "Upgrade");
      made->btnSetting = app::content::kit::MakeButton("BtnSetting", canvas->transform, place, {}, "Settings");
      made->waringUpgrade = engine::ui::CreateObject("WaringUpgrade", canvas->transform);
      return made;
    });
    h.Frames(1);  // the first activation starts the timers
  }

  // Which offer is up: "x2", "auto" or "none".
  static std::string Offer() {
    // Double speed is checked first, so "x2" would also be the answer if both offers were awake at
    // once.
    if (PopupX2Speed::IsAwake()) return "x2";
    return PopupAutoClick::IsAwake() ? "auto" : "none";
  }
  // Declines the offer that is up and lets it close.
  void Decline() {
    // Each Close is guarded by IsAwake, so calling this with no offer up closes nothing and still
    // moves the clock by 0.25 s.
    if (PopupX2Speed::IsAwake()) PopupX2Speed::INSTANCE()->Close();
    if (PopupAutoClick::IsAwake()) PopupAutoClick::INSTANCE()->Close();
    h.Seconds(0.25);
  }

  ViewCurrentItem* view = nullptr;
  GameController* controller = nullptr;
};

}  // namespace

TEST_F(GameTimers, OffersComeEveryPeriodTakingTurnsStartingWithDoubleSpeed) {
  // 89.8 s is just short of the 90 s period and 90.1 s just past it, which pins the first offer
  // between the two checks.
  h.Seconds(89.8);
  EXPECT_EQ(Offer(), "none");
  h.Seconds(0.3);
  EXPECT_EQ(Offer(), "x2");
  Decline();

  // The clock reads 90.1 + 0.25 + 89.8 = 180.15 s here, so the second offer is due at 180 s. The
  // third check falls at 270.2 s in the same way.
  h.Seconds(89.8);  // 90 s after the first offer
  EXPECT_EQ(Offer(), "auto");
  Decline();
  h.Seconds(89.8);
  EXPECT_EQ(Offer(), "x2");
}

TEST_F(GameTimers, WhileABoostRunsNoOfferShowsAndTheTurnWaits) {
  // The boost is on when the 90 s mark passes, so that period goes by without an offer.
  view->autoClick = true;
  h.Seconds(90.2);
  EXPECT_EQ(Offer(), "none");

  view->autoClick = false;
  // This reaches 180.2 s, past the next mark. A skipped period neither brings the offer forward
  // nor hands the turn to auto click.
  h.Seconds(90);
  EXPECT_EQ(Offer(), "x2") << "double speed still had its turn";
}

namespace {
// One change to the progress data under a given price threshold, and whether an offer should
// follow it.
struct UnlockCase {
  const char* name;
  int64_t minCoinToShowPopupOffer;
  std::function<void(GameData&)> change;
  bool offer;
};
class OfferAfterUnlock : public GameTimers, public ::testing::WithParamInterface<UnlockCase> {};
}  // namespace

TEST_P(OfferAfterUnlock, ComesTwoSecondsAfterACostlyUnlockAndRestartsTheCount) {
  // The controller is already running at this point, so the case relies on the threshold being
  // read after the start.
  Tarvel::RemoteConfig::CONFIG.minCoinToShowPopupOffer = GetParam().minCoinToShowPopupOffer;
  h.Seconds(10);
  GetParam().change(Data());
  // The change is made at 10 s, so the two checks fall at 11.9 s and 12.1 s, either side of the
  // two second delay.
  h.Seconds(1.9);
  EXPECT_EQ(Offer(), "none");
  h.Seconds(0.2);
  EXPECT_EQ(Offer(), GetParam().offer ? "x2" : "none");
  // Also called when no offer is up, so that both kinds of case stay on the same clock.
  Decline();

  // The periodic offer comes 90 s after start, unless the unlock's offer
  // started the count again.
  h.Seconds(78);
  // The clock reads 10 + 1.9 + 0.2 + 0.25 + 78 = 90.35 s. Without an unlock offer the periodic one
  // came at 90 s; with one, the count began again at 12 s and the next is due at 102 s.
  EXPECT_EQ(Offer(), GetParam().offer ? "none" : "x2");
  if (!GetParam().offer) return;
  // This moves to 102.35 s. Double speed used its turn on the unlock, so auto click follows.
  h.Seconds(12);
  EXPECT_EQ(Offer(), "auto");
}

INSTANTIATE_TEST_SUITE_P(
    Unlocks, OfferAfterUnlock,
    ::testing::Values(UnlockCase{"UnlockPricedAboveTheThreshold", 500, [](GameData& d) { d.UnlockItem(2); }, true},
                      UnlockCase{"UnlockPricedAtTheThreshold", 1000, [](GameData& d) { d.UnlockItem(2); }, false},
                      UnlockCase{"CheapUnlock", 500, [](GameData& d) { d.UnlockItem(1); }, false},
                      UnlockCase{"EquippingAnOwnedCostlyItem", 500, [](GameData& d) { d.UseItem(2); }, false}),
    testsupport::CaseName());

TEST_F(GameTimers, AnInterstitialIsAskedForEveryPeriodAndTheBannerWithIt) {
  EXPECT_EQ(ads->bannersShown, 1) << "the banner comes up at the start of play";
  h.Seconds(30);
  Tarvel::RemoteConfig::CONFIG.timeToCheckShowInterstitialInGame = 40;  // read anew before each wait
  h.Seconds(29.8);
  EXPECT_EQ(ads->interstitialsShown, 0);
  h.Seconds(0.3);
  EXPECT_EQ(ads->interstitialsShown, 1);
  EXPECT_EQ(ads->bannersShown, 2);

  h.Seconds(30);
  Decline();  // the offer of 90 s: the next interstitial does not come over it
  h.Seconds(9.45);
  EXPECT_EQ(ads->interstitialsShown, 1);
  h.Seconds(0.3);
  EXPECT_EQ(ads->interstitialsShown, 2);
  EXPECT_EQ(ads->bannersShown, 3);
}

namespace {
// What may be on screen when an offer or an interstitial falls due.
struct InTheWay {
  const char* name;
  std::function<void()> open;
  std::function<void(gametest::ScriptedAds&)> close;
};
class NoAmbush : public GameTimers, public ::testing::WithParamInterface<InTheWay> {
 protected:
  static bool ScreenFree() {
    return !TarvelCommon::AnyPopupExists() && !Tarvel::TarvelAdsSdk::IsFullscreenAdShowing() &&
           !engine::ScreenCover::Covered();
  }
  // The offer's accept control, grown to its full size at once.
  static engine::Button* AcceptOfOffer() {
    engine::Ref<engine::Button> accept = PopupX2Speed::IsAwake() ? PopupX2Speed::INSTANCE()->btnAccept
                                                                 : PopupAutoClick::INSTANCE()->btnAccept;
    engine::GameObject* popup = PopupX2Speed::IsAwake() ? PopupX2Speed::INSTANCE()->gameObject
                                                        : PopupAutoClick::INSTANCE()->gameObject;
    for (engine::Transform* child : popup->transform->children()) engine::Tweens::Kill(child, true);
    return accept.Get();
  }
  // Frames until `done` holds, at most `seconds` of real time; how long it took.
  double Until(const std::function<bool()>& done, double seconds) {
    const double from = engine::Time::unscaledTimeAsDouble();
    while (!done() && engine::Time::unscaledTimeAsDouble() - from <= seconds) h.Frames(1);
    return engine::Time::unscaledTimeAsDouble() - from;
  }
};
}  // namespace

// The interstitial falls due at 60 s and the offer at 90 s while something
// is up; both wait, and come (one after the other) within a second of the
// screen being free. A press at the moment the offer appears, right on its
// accept control, starts no ad.
TEST_P(NoAmbush, AnOfferAndAnInterstitialDueUnderSomethingWaitUntilTheScreenIsFree) {
  h.Seconds(50);
  GetParam().open();
  h.Seconds(60);
  EXPECT_EQ(Offer(), "none");
  EXPECT_EQ(ads->interstitialsShown, 0);
  ASSERT_FALSE(ScreenFree());

  GetParam().close(*ads);
  Until(ScreenFree, 1);
  ASSERT_TRUE(ScreenFree());
  EXPECT_LE(Until([] { return Offer() != "none"; }, 1.5), 1.0);
  ASSERT_NE(Offer(), "none");
  engine::Button* accept = AcceptOfOffer();
  ASSERT_NE(accept, nullptr);
  Tap(accept);
  EXPECT_TRUE(ads->pendingRewarded.empty()) << "the press at its appearance started an ad";

  if (ads->interstitialsShown == 0) {  // it came second: after the offer
    Decline();
    Until(ScreenFree, 1);
    EXPECT_LE(Until([&] { return ads->interstitialsShown > 0; }, 1.5), 1.0);
  }
  EXPECT_EQ(ads->interstitialsShown, 1);
  EXPECT_EQ(h.log().Count("appeared and was not taken"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Under, NoAmbush,
    ::testing::Values(
        InTheWay{"Settings", [] { PopupSetting::INSTANCE()->Show({}); },
                 [](gametest::ScriptedAds&) { PopupSetting::INSTANCE()->Close(); }},
        InTheWay{"TheBag", [] { PopupBag::INSTANCE()->Show({}); },
                 [](gametest::ScriptedAds&) { PopupBag::INSTANCE()->Close(); }},
        InTheWay{"Upgrade", [] { PopupUpgrade::INSTANCE()->Show({}); },
                 [](gametest::ScriptedAds&) { PopupUpgrade::INSTANCE()->Close(); }},
        InTheWay{"ARewardedAd",
                 [] {
                   // The spacing after a rewarded ad would refuse the interstitial.
                   Tarvel::RemoteConfig::CONFIG.timeBetweenShowInterstitial = 0;
                   Tarvel::TarvelAdsSdk::ShowRewarded([](bool) {}, "Test", {});
                 },
                 [](gametest::ScriptedAds& ads) { ASSERT_TRUE(ads.FinishRewarded(false)); }},
        InTheWay{"TheKeysCard", [] { engine::ScreenCover::Set(engine::ScreenCover::Source::PlayerCard, true); },
                 [](gametest::ScriptedAds&) {
                   engine::ScreenCover::Set(engine::ScreenCover::Source::PlayerCard, false);
                 }}),
    testsupport::CaseName());

TEST_F(GameTimers, StopWithTheController) {
  // The 95 s that follow cover both the 60 s interstitial and the 90 s offer, so a timer outliving
  // its controller would show up in one of the checks.
  engine::GameObject::Destroy(controller->gameObject);
  h.Seconds(95);
  EXPECT_EQ(Offer(), "none");
  EXPECT_EQ(ads->interstitialsShown, 0);
}

namespace {
struct ButtonCase {
  const char* name;  // the button's
  std::function<bool()> opened;
};
class PopupButton : public GameTimers, public ::testing::WithParamInterface<ButtonCase> {};
}  // namespace

TEST_P(PopupButton, OpensItsPopup) {
  ASSERT_TRUE(engine::ui::ClickButton(GetParam().name));
  EXPECT_TRUE(GetParam().opened());
}

INSTANTIATE_TEST_SUITE_P(Buttons, PopupButton,
                         ::testing::Values(ButtonCase{"BtnBag", [] { return PopupBag::IsAwake(); }},
                                           ButtonCase{"BtnUpgrade", [] { return PopupUpgrade::IsAwake(); }},
                                           ButtonCase{"BtnSetting", [] { return PopupSetting::IsAwake(); }}),
                         testsupport::CaseName());

namespace {
// How the last step is paid for. closeBeforeTheAdEnds is read only when withAd is true.
struct UpgradePaid {
  const char* name;
  bool withAd;
  bool closeBeforeTheAdEnds;
};
class UpgradeBadge : public GameTimers, public ::testing::WithParamInterface<UpgradePaid> {};
}  // namespace

// The coin change checks the badge before the step is taken, and a step
// for an ad changes no coins: the badge is checked again after the step.
TEST_P(UpgradeBadge, GoesOutWhenTheLastAffordableStepIsTakenHoweverItWasPaid) {
  Data().upgradeEarningScale = 2;  // complete
  Data().upgradeLiftingSpeed = 1;  // one step left, 200 coins
  SetCoins(1000);
  // Proves the badge was lit to begin with. The earning track is complete, so only the one lifting
  // step left can be keeping it on.
  ASSERT_TRUE(Shown(controller->waringUpgrade));
  PopupUpgrade* popup = PopupUpgrade::INSTANCE();
  popup->Show({});
  h.Seconds(0.35);
  if (GetParam().withAd) {
    Tap(popup->btnUpgradeLiftingSpeedRewarded);
    if (GetParam().closeBeforeTheAdEnds) {
      popup->Close();
      h.Seconds(0.3);
      ASSERT_FALSE(PopupUpgrade::IsAwake());
    }
    // In the third case the popup is already gone when the reward arrives, yet the step must still
    // be taken and the badge checked again.
    ASSERT_TRUE(ads->FinishRewarded(true));
  } else {
    Tap(popup->btnUpgradeLiftingSpeedCoin);
  }
  EXPECT_EQ(Data().upgradeLiftingSpeed, 2);
  EXPECT_FALSE(Shown(controller->waringUpgrade));
}

INSTANTIATE_TEST_SUITE_P(Paid, UpgradeBadge,
                         ::testing::Values(UpgradePaid{"WithCoins", false, false}, UpgradePaid{"WithAnAd", true, false},
                                           UpgradePaid{"WithAnAdAfterThePopupClosed", true, true}),
                         testsupport::CaseName());
