// The upgrade popup: the next step of each of the two tracks (lifting speed
// and earning scale), with its value, its price, and a button to buy it with
// coins or for a rewarded advertisement. It shows the step that would be
// bought, or "MAX" when a track is complete, and stays open across any
// number of purchases. A coin button is greyed out while the coins do not
// pay for its step; a tap on it then buys nothing and says in the toast how
// many coins are missing. Main thread only.
#pragma once

#include <string>

#include "framework/base_popup.hpp"
#include "game/game_config.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"

class PopupUpgrade : public TarvelCommon::BasePopup<PopupUpgrade> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupUpgrade";
  static constexpr const char* PLACEMENT_LIFTING_SPEED = "PopupUpgrade_BtnUpgradeLiftingSpeed";
  static constexpr const char* PLACEMENT_EARNING_SCALE = "PopupUpgrade_BtnUpgradeEarningScale";
  static constexpr const char* TEXT_MAX = "MAX";

  engine::Ref<engine::Button> btnClose;
  engine::Ref<engine::Text> textValueLiftingSpeed;
  engine::Ref<engine::Text> textValueEarningScale;
  engine::Ref<engine::Text> textPriceUpgradeLiftingSpeed;
  engine::Ref<engine::Text> textPriceUpgradeEarningScale;
  engine::Ref<engine::Button> btnUpgradeLiftingSpeedCoin;
  engine::Ref<engine::Button> btnUpgradeLiftingSpeedRewarded;
  engine::Ref<engine::Button> btnUpgradeEarningScaleCoin;
  engine::Ref<engine::Button> btnUpgradeEarningScaleRewarded;
  // The coin buttons' faces, by whether the coins suffice.
  engine::Color colorCoin = engine::Color::Hex(0x2EAD5B);
  engine::Color colorCoinDisabled = engine::Color::Hex(0x6B7280);

  void Awake() override;

  // A step value as the labels write it: at most seven significant digits,
  // no trailing zeros ("0.85", "1.5", "2").
  static std::string FormatStepValue(float value);

 protected:
  void PopupShowBegin() override;
  void PopupShowComplete() override {}

 private:
  struct Track;
  static const Track LIFTING_SPEED;
  static const Track EARNING_SCALE;

  void DisplayTrack(const Track& track);
  static void AfterUpgrade(PopupUpgrade* popup);
  void BuyWithCoins(const Track& track);
  void BuyWithRewarded(const Track& track);
};
TARVEL_PREFAB(PopupUpgrade, PopupUpgrade::PREFAB_PATH, 100);
