/*
 * Runs both upgrade tracks through the same code: a Track holds member pointers to the config
 * getter, the upgrade method and the widgets to use. DisplayTrack draws the next step, and the two
 * Buy methods take it. A coin purchase finishes inside the click, while a rewarded one finishes in
 * a callback that may outlive the popup. Both end in AfterUpgrade, which redraws through
 * PopupShowBegin, so the following step and its price appear at once.
 */
#include "game/popup_upgrade.hpp"

#include <cstdio>

#include "game/app_utils.hpp"
#include "game/economy_log.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/view_toast.hpp"
#include "platform/ui/image.hpp"
#include "services/tarvel_ads_sdk.hpp"

// What differs between the two tracks; the popup treats them alike.
struct PopupUpgrade::Track {
  // Returns null once the track has no further step; every user of a Track tests for that before
  // reading a value or price.
  const UpgradeStepConfig* (GameConfig::*next)() const;
  void (GameData::*upgrade)();
  engine::Ref<engine::Text> PopupUpgrade::*textValue;
  engine::Ref<engine::Text> PopupUpgrade::*textPrice;
  engine::Ref<engine::Button> PopupUpgrade::*btnCoin;
  engine::Ref<engine::Button> PopupUpgrade::*btnRewarded;
  const char* placement;
  std::string (*valueText)(float value);
};

const PopupUpgrade::Track PopupUpgrade::LIFTING_SPEED{
    &GameConfig::GetNextLiftingSpeed,
    &GameData::UpgradeLiftingSpeed,
    &PopupUpgrade::textValueLiftingSpeed,
    &PopupUpgrade::textPriceUpgradeLiftingSpeed,
    &PopupUpgrade::btnUpgradeLiftingSpeedCoin,
    &PopupUpgrade::btnUpgradeLiftingSpeedRewarded,
    PLACEMENT_LIFTING_SPEED,
    [](float value) { return FormatStepValue(value) + " sec"; }};

const PopupUpgrade::Track PopupUpgrade::EARNING_SCALE{
    &GameConfig::GetNextEarningScale,
    &GameData::UpgradeEarningScale,
    &PopupUpgrade::textValueEarningScale,
    &PopupUpgrade::textPriceUpgradeEarningScale,
    &PopupUpgrade::btnUpgradeEarningScaleCoin,
    &PopupUpgrade::btnUpgradeEarningScaleRewarded,
    PLACEMENT_EARNING_SCALE,
    [](float value) { return "x" + FormatStepValue(value); }};

namespace {

void SetShown(const engine::Ref<engine::Button>& button, bool shown) {
  if (engine::Button* b = button.Get()) b->gameObject->SetActive(shown);
}

// Takes any callable and copies it into the listener. The Ref is resolved at click time, so a
// click after the popup is gone does nothing.
template <class F>
void Bind(const engine::Ref<engine::Button>& button, PopupUpgrade* popup, F action) {
  engine::Button* b = button.Get();
  if (!b) return;
  engine::Ref<PopupUpgrade> ref(popup);
  b->onClick.AddListener([ref, action] {
    if (PopupUpgrade* p = ref.Get()) action(*p);
  });
}

}  // namespace

std::string PopupUpgrade::FormatStepValue(float value) {
  char buffer[32];
  // Seven digits hide the float's rounding error: 0.85f widens to about 0.850000024 and prints as
  // "0.85". From 10,000,000 up, the G format switches to an exponent, as in "1E+07".
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
  return buffer;
}

void PopupUpgrade::Awake() {
  BasePopup::Awake();
  Bind(btnClose, this, [](PopupUpgrade& p) { p.Close(); });
  Bind(btnUpgradeLiftingSpeedCoin, this, [](PopupUpgrade& p) { p.BuyWithCoins(LIFTING_SPEED); });
  Bind(btnUpgradeLiftingSpeedRewarded, this, [](PopupUpgrade& p) { p.BuyWithRewarded(LIFTING_SPEED); });
  Bind(btnUpgradeEarningScaleCoin, this, [](PopupUpgrade& p) { p.BuyWithCoins(EARNING_SCALE); });
  Bind(btnUpgradeEarningScaleRewarded, this, [](PopupUpgrade& p) { p.BuyWithRewarded(EARNING_SCALE); });
}

void PopupUpgrade::PopupShowBegin() {
  // Both tracks are redrawn even after a purchase on one, because the coins spent can change the
  // colour of the other's coin button.
  DisplayTrack(LIFTING_SPEED);
  DisplayTrack(EARNING_SCALE);
}

// A complete track shows "MAX" and hides its buttons; its price label keeps
// the last price it showed.
void PopupUpgrade::DisplayTrack(const Track& track) {
  const UpgradeStepConfig* next = (GameConfig::INSTANCE.get()->*track.next)();
  engine::Text* value = (this->*track.textValue).Get();
  if (next) {
    if (value) value->text = track.valueText(next->value);
    if (engine::Text* price = (this->*track.textPrice).Get()) price->text = AppUtils::FormatSortNumber(next->priceCoin);
  } else if (value) {
    value->text = TEXT_MAX;
  }
  SetShown(this->*track.btnCoin, next != nullptr);
  SetShown(this->*track.btnRewarded, next != nullptr);
  // Only the colour changes here. The button stays clickable, so a tap without enough coins still
  // reaches BuyWithCoins and its toast.
  if (engine::Button* coin = (this->*track.btnCoin).Get(); coin && next)
    if (auto* face = coin->gameObject->GetComponent<engine::Image>())
      face->color = GameData::INSTANCE->EnoughCoin(next->priceCoin) ? colorCoin : colorCoinDisabled;
}

void PopupUpgrade::BuyWithCoins(const Track& track) {
  // The step is looked up at the tap and not taken from the labels, so the price checked, charged
  // and logged is that of the present step.
  const UpgradeStepConfig* next = (GameConfig::INSTANCE.get()->*track.next)();
  if (!next) return;
  GameData& data = *GameData::INSTANCE;
  if (!data.EnoughCoin(next->priceCoin)) {
    ViewToast::Say(ViewToast::NotEnoughCoins(next->priceCoin, data.coin));
    return;
  }
  // Kept before the upgrade moves the track on, so the log gets the price of the step that was
  // bought.
  const int64_t price = next->priceCoin;
  data.UpdateCoin(-price);
  (data.*track.upgrade)();
  // The track is recognised by its address, so a Track must be passed by reference; a copy would
  // be logged as the other track.
  EconomyLog::UpgradeTaken(&track == &LIFTING_SPEED, price, EconomyLog::Paid::Coins);
  AfterUpgrade(this);
}

// The coin change re-checked the upgrade badge before the step was taken
// (and a step for an ad changes no coins): check it again with the new step.
void PopupUpgrade::AfterUpgrade(PopupUpgrade* popup) {
  // This comes before the popup test because an ad can finish after the popup is gone, and the
  // badge still has to follow the new step.
  if (GameController* controller = GameController::INSTANCE.Get()) controller->CheckWarningUpgrade();
  if (popup) popup->PopupShowBegin();
}

void PopupUpgrade::BuyWithRewarded(const Track& track) {
  if (!(GameConfig::INSTANCE.get()->*track.next)()) return;
  engine::Ref<PopupUpgrade> self(this);
  // The pointer stays valid however long the ad runs, since both Tracks are static objects; only
  // the popup needs a Ref.
  const Track* chosen = &track;
  Tarvel::TarvelAdsSdk::ShowRewarded(
      [self, chosen](bool success) {
        // A track completed while the ad ran takes no step beyond its end.
        const UpgradeStepConfig* step = success ? (GameConfig::INSTANCE.get()->*chosen->next)() : nullptr;
        // An unsuccessful ad and a track with no step left both stop here, before anything is
        // granted or logged.
        if (!step) return;
        // No coins are taken on this path; the step's price is only passed to the log, marked as
        // paid by an ad.
        const int64_t price = step->priceCoin;
        (GameData::INSTANCE.get()->*chosen->upgrade)();
        EconomyLog::UpgradeTaken(chosen == &LIFTING_SPEED, price, EconomyLog::Paid::Ad);
        AfterUpgrade(self.Get());
      },
      track.placement, {});
}
