// The upgrade, boost-offer and settings popups, made from the authored
// templates.
#include <gtest/gtest.h>

#include <string>

#include "game/game_manager.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/view_current_item.hpp"
#include "game_ui_fixture.hpp"
#include "platform/audio/audio_source.hpp"
#include "platform/core/time.hpp"
#include "platform/storage/pref_store.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/tap.hpp"
#include "services/remote_config.hpp"

namespace {

using gametest::GameUiTest;

// Shows the popup's shared instance and runs 0.35 s of frames before handing it back. The wait
// also outlasts the quarter second in which a newly shown popup ignores presses, so a Tap right
// after Open counts. Tests about a popup's first moments call Show themselves instead.
template <class Popup>
Popup* Open(testsupport::Harness& h) {
  Popup* popup = Popup::INSTANCE();
  popup->Show({});
  h.Seconds(0.35);  // grown to full size, so taps reach its buttons
  return popup;
}

// ---------------------------------------------------------------------------
// Upgrades

class Upgrade : public GameUiTest {};

// With nothing bought, each track shows its first step and that step's price, not the value now in
// force.
TEST_F(Upgrade, ShowsTheStepThatWouldBeBoughtOnEachTrack) {
  auto* popup = Open<PopupUpgrade>(h);
  EXPECT_EQ(TextOf(popup->textValueLiftingSpeed), "0.85 sec");
  EXPECT_EQ(TextOf(popup->textPriceUpgradeLiftingSpeed), "50");
  EXPECT_EQ(TextOf(popup->textValueEarningScale), "x1.5");
  EXPECT_EQ(TextOf(popup->textPriceUpgradeEarningScale), "100");
}

// The level counts the steps bought. The lifting track has two, 0.85 sec for 50 and 0.5 sec for
// 200, so level 2 completes it. It is set before the popup opens, so MAX here comes from the
// stored level and not from a purchase.
TEST_F(Upgrade, ACompleteTrackReadsMaxAndHidesItsButtonsWhileTheOtherStillOffers) {
  Data().upgradeLiftingSpeed = 2;
  auto* popup = Open<PopupUpgrade>(h);
  EXPECT_EQ(TextOf(popup->textValueLiftingSpeed), "MAX");
  EXPECT_FALSE(Shown(popup->btnUpgradeLiftingSpeedCoin));
  EXPECT_FALSE(Shown(popup->btnUpgradeLiftingSpeedRewarded));
  EXPECT_EQ(TextOf(popup->textValueEarningScale), "x1.5");
  EXPECT_TRUE(Shown(popup->btnUpgradeEarningScaleCoin));
  EXPECT_TRUE(Shown(popup->btnUpgradeEarningScaleRewarded));
}

// Walks the lifting track to its end in one open popup: 49 coins against a price of 50 are refused
// and kept, 50 buy level 1, and 200 buy level 2, the last.
TEST_F(Upgrade, BuyingWithExactlyThePriceLeavesNoCoinsAndShowsTheStepAfter) {
  auto* popup = Open<PopupUpgrade>(h);
  SetCoins(49);
  Tap(popup->btnUpgradeLiftingSpeedCoin);
  EXPECT_EQ(Data().upgradeLiftingSpeed, 0) << "too few coins do nothing";
  EXPECT_EQ(Data().coin, 49);

  SetCoins(50);
  Tap(popup->btnUpgradeLiftingSpeedCoin);
  EXPECT_EQ(Data().coin, 0);
  EXPECT_EQ(Data().upgradeLiftingSpeed, 1);
  // The step in force is the one just bought, while the label below has already moved on to the
  // next, 0.5 sec.
  EXPECT_EQ(GameManager::upgradeStepConfigLiftingSpeed->value, 0.85f);
  EXPECT_EQ(TextOf(popup->textValueLiftingSpeed), "0.5 sec");
  EXPECT_EQ(TextOf(popup->textPriceUpgradeLiftingSpeed), "200");

  SetCoins(200);
  Tap(popup->btnUpgradeLiftingSpeedCoin);
  EXPECT_EQ(Data().coin, 0);
  EXPECT_EQ(TextOf(popup->textValueLiftingSpeed), "MAX");
  EXPECT_EQ(TextOf(popup->textPriceUpgradeLiftingSpeed), "200") << "the price label is left as it was";
  EXPECT_FALSE(Shown(popup->btnUpgradeLiftingSpeedCoin));
  EXPECT_TRUE(PopupUpgrade::IsAwake()) << "the popup stays open across purchases";
}

// The 1000 coins would cover the step's price of 100, so an unchanged balance shows that the ad
// paid for it. The second press also shows that an unwatched ad leaves the offer usable.
TEST_F(Upgrade, RewardedStepIsTakenOnlyWhenTheAdIsWatchedAndCostsNoCoins) {
  SetCoins(1000);
  auto* popup = Open<PopupUpgrade>(h);
  Tap(popup->btnUpgradeEarningScaleRewarded);
  ASSERT_TRUE(ads->FinishRewarded(false));
  EXPECT_EQ(Data().upgradeEarningScale, 0);

  Tap(popup->btnUpgradeEarningScaleRewarded);
  ASSERT_TRUE(ads->FinishRewarded(true));
  EXPECT_EQ(Data().upgradeEarningScale, 1);
  EXPECT_EQ(Data().coin, 1000);
  EXPECT_EQ(TextOf(popup->textValueEarningScale), "x2");
  EXPECT_TRUE(PopupUpgrade::IsAwake());
}

// An offer or popup that opens under the player's finger does not take the
// press meant for what lay there: not one that began before it appeared,
// nor one in the quarter second after.
TEST_F(Upgrade, TakesNoPressThatBeganBeforeItAppearedNorInTheQuarterSecondAfter) {
  SetCoins(1000);
  PopupUpgrade* popup = PopupUpgrade::INSTANCE();
  popup->advancedConfig.animScaleWhenShow = false;  // its buttons are in place at once
  const engine::Vector2 at = engine::ui::CenterOf(popup->btnUpgradeLiftingSpeedCoin.Get()->gameObject);

  // Press and release are sent apart so that Show falls between them: the release lands on the
  // button, but the press began before the popup was there.
  engine::PointerInput::Press(at);  // pressed, then the popup appears
  popup->Show({});
  h.Frames(1);
  engine::PointerInput::Release(at);
  h.Frames(1);
  EXPECT_EQ(Data().upgradeLiftingSpeed, 0) << "a press from before it appeared";

  struct Case {
    double after;
    bool taken;
  };
  // The cases share one popup, and each Show starts the quarter second anew even though the popup
  // is already up. The limit of 0.25 s lies between 0.2 and 0.3. The track has only two steps, so
  // at most two cases can expect a purchase.
  for (const Case c : {Case{0.0, false}, Case{0.1, false}, Case{0.2, false}, Case{0.3, true}}) {
    const int32_t level = Data().upgradeLiftingSpeed;
    popup->Show({});
    h.Seconds(c.after);
    Tap(popup->btnUpgradeLiftingSpeedCoin);
    EXPECT_EQ(Data().upgradeLiftingSpeed, c.taken ? level + 1 : level) << c.after << " s after it appeared";
  }
}

// Seven digits hide the float's rounding error: 0.85f is really about 0.850000024 and would show
// it at nine digits, as a third would read 0.333333343.
TEST(UpgradeStepValue, IsWrittenWithAtMostSevenSignificantDigitsAndNoTrailingZeros) {
  EXPECT_EQ(PopupUpgrade::FormatStepValue(0.85f), "0.85");
  EXPECT_EQ(PopupUpgrade::FormatStepValue(2.0f), "2");
  EXPECT_EQ(PopupUpgrade::FormatStepValue(1.0f / 3.0f), "0.3333333");
  EXPECT_EQ(PopupUpgrade::FormatStepValue(12.5f), "12.5");
}

// ---------------------------------------------------------------------------
// Boost offers

class Offers : public GameUiTest {
 protected:
  void SetUp() override {
    GameUiTest::SetUp();
    view = MakeCurrentItemView();
  }

  // Its autoClick and x2Speed flags tell the tests which boost, if any, an ad has granted.
  ViewCurrentItem* view = nullptr;
};

// The two durations differ, so an offer that read the other's setting would fail.
TEST_F(Offers, TellTheBoostsDurationInSecondsFollowedByS) {
  Tarvel::RemoteConfig::CONFIG.timeX2Speed = 120;
  Tarvel::RemoteConfig::CONFIG.timeAutoClick = 45;
  EXPECT_EQ(TextOf(Open<PopupX2Speed>(h)->textTime), "120s");
  EXPECT_EQ(TextOf(Open<PopupAutoClick>(h)->textTime), "45s");
}

TEST_F(Offers, NoThanksAppearsAfterThreeSecondsOfRealTimeEvenWhenTheGameIsStopped) {
  engine::Time::SetTimeScale(0);
  auto* popup = PopupX2Speed::INSTANCE();
  popup->Show({});
  EXPECT_FALSE(Shown(popup->btnNoThanks));
  h.Seconds(2.9);
  EXPECT_FALSE(Shown(popup->btnNoThanks));
  h.Seconds(0.2);
  EXPECT_TRUE(Shown(popup->btnNoThanks));
}

TEST_F(Offers, NoThanksClosesTheOfferWithoutAnAd) {
  auto* popup = Open<PopupAutoClick>(h);
  // With the 0.35 s spent in Open this makes 3.35 s, past the moment the button appears.
  h.Seconds(3);
  Tap(popup->btnNoThanks);
  h.Seconds(0.3);
  EXPECT_FALSE(PopupAutoClick::IsAwake());
  // An empty list means that closing the offer requested no ad.
  EXPECT_TRUE(ads->pendingRewarded.empty());
}

TEST_F(Offers, AcceptingAutoLiftAndWatchingStartsAutoLiftNotDoubleSpeed) {
  auto* popup = Open<PopupAutoClick>(h);
  Tap(popup->btnAccept);
  ASSERT_TRUE(ads->FinishRewarded(true));
  EXPECT_TRUE(view->autoClick);
  // Checked as well because the two offers work alike, and a mix-up would start the wrong boost.
  EXPECT_FALSE(view->x2Speed);
  h.Seconds(0.3);
  EXPECT_FALSE(PopupAutoClick::IsAwake()) << "the offer closes after its ad";
}

TEST_F(Offers, AnAdNotWatchedClosesTheOfferWithoutABoost) {
  auto* popup = Open<PopupX2Speed>(h);
  Tap(popup->btnAccept);
  ASSERT_TRUE(ads->FinishRewarded(false));
  EXPECT_FALSE(view->x2Speed);
  // The missing boost is checked at once, but the close only after 0.3 s, as it is in the tests
  // above.
  h.Seconds(0.3);
  EXPECT_FALSE(PopupX2Speed::IsAwake());
}

// ---------------------------------------------------------------------------
// Settings

class Settings : public GameUiTest {};

// The switches start out mixed, so a popup that showed them all alike would fail. The button shown
// names the present state, and pressing it switches to the other: btnVibrationOn turns vibration
// off.
TEST_F(Settings, OpenShowingTheStoredSwitchesAndPressesSwitchStoreAndApply) {
  MakeSounds();
  TarvelCommon::SoundManager::OnVibration(true);
  TarvelCommon::SoundManager::OnSound(false);
  TarvelCommon::SoundManager::OnMusic(false);

  auto* popup = Open<PopupSetting>(h);
  EXPECT_TRUE(Shown(popup->btnVibrationOn));
  EXPECT_FALSE(Shown(popup->btnVibrationOff));
  EXPECT_FALSE(Shown(popup->btnSoundOn));
  EXPECT_TRUE(Shown(popup->btnSoundOff));
  EXPECT_FALSE(Shown(popup->btnMusicOn));
  EXPECT_TRUE(Shown(popup->btnMusicOff));

  Tap(popup->btnVibrationOn);
  EXPECT_FALSE(TarvelCommon::SoundManager::onVibration);
  EXPECT_TRUE(Shown(popup->btnVibrationOff));
  // The fallback of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(engine::PrefStore::Default().GetInt("onVibration", -1), 0);

  Tap(popup->btnSoundOff);
  EXPECT_TRUE(TarvelCommon::SoundManager::onSound);
  EXPECT_TRUE(Shown(popup->btnSoundOn));
  EXPECT_EQ(engine::PrefStore::Default().GetInt("onSound", -1), 1);
}

// Switching music off sets its volume to 0 without stopping it, so switching it on has only the
// volume to bring back.
TEST_F(Settings, TurningMusicOnRestoresTheMusicsVolume) {
  TarvelCommon::SoundManager* sounds = MakeSounds();
  TarvelCommon::SoundManager::Play("Music");
  TarvelCommon::SoundManager::OnMusic(false);
  auto* music = sounds->dicSound.at("Music")->gameObject->GetComponent<engine::AudioSource>();
  // Without a silent start, the 0.6 found later would not show that the press restored anything.
  ASSERT_EQ(music->volume(), 0);

  auto* popup = Open<PopupSetting>(h);
  Tap(popup->btnMusicOff);
  EXPECT_TRUE(TarvelCommon::SoundManager::onMusic);
  EXPECT_TRUE(Shown(popup->btnMusicOn));
  EXPECT_FALSE(Shown(popup->btnMusicOff));
  EXPECT_FLOAT_EQ(music->volume(), 0.6f);
  EXPECT_TRUE(music->isPlaying()) << "muted music went on playing";
}

}  // namespace
