#include "app/autoplay.hpp"

#include <algorithm>
#include <limits>

#include "framework/base_popup.hpp"
#include "game/game_config.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_welcome_back.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/view_current_item.hpp"
#include "game/view_next_item.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/time.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/tap.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace app {

namespace {

bool Usable(const engine::Button* button) {
  return button && button->gameObject->activeInHierarchy() && button->interactable;
}

// A popup that is open and at rest: while its body still scales in or out,
// a tap aimed at a button would land beside it. Popups are made only through
// their instance, so the instance is the one to look at (no scene scan).
template <class Popup>
Popup* OpenPopup(bool& animating) {
  if (!Popup::IsAwake()) return nullptr;
  Popup* popup = Popup::INSTANCE();  // exists: INSTANCE() makes nothing
  if (popup->IsDestroyMarked() || !popup->gameObject->activeInHierarchy()) return nullptr;
  engine::GameObject* body = popup->body.Get();
  if (body && body->transform->localScale().x < 0.999f) {
    animating = true;
    return nullptr;
  }
  return popup;
}

}  // namespace

AutoPlayer::AutoPlayer() : ads_(engine::standins::AdMediation::Instance()) {}

bool AutoPlayer::Tap(engine::Behaviour* control) {
  if (!control || !engine::ui::Tap(control->gameObject)) return false;
  ++taps_;
  return true;
}

void AutoPlayer::Update() {
  GameController* controller = GameController::INSTANCE.Get();
  if (!controller || !GameData::INSTANCE || !GameConfig::INSTANCE) return;
  // A full-screen ad covers the game; it closes by itself after its length.
  if (ads_.IsShowing()) return;
  const double now = engine::Time::timeAsDouble();
  const bool decide = now >= nextDecision_;
  if (decide) nextDecision_ = now + decisionInterval;
  // While a popup is up it has the player's attention (and covers the
  // buttons); the bot deals with it at its next decision.
  if (HandlePopups(decide)) return;
  if (decide) Decide(*controller);
  Lift(*controller);
}

bool AutoPlayer::HandlePopups(bool act) {
  // Most frames have no popup at all: one test instead of five look-ups.
  if (!TarvelCommon::AnyPopupExists()) return false;
  bool animating = false;
  // Offers: always accept.
  if (auto* offer = OpenPopup<PopupX2Speed>(animating)) {
    if (act && Usable(offer->btnAccept.Get())) Tap(offer->btnAccept.Get());
    return true;
  }
  if (auto* offer = OpenPopup<PopupAutoClick>(animating)) {
    if (act && Usable(offer->btnAccept.Get())) Tap(offer->btnAccept.Get());
    return true;
  }
  if (auto* upgrade = OpenPopup<PopupUpgrade>(animating)) {
    if (!act) return true;
    // Buy what the coins allow, one step per decision, then close.
    for (engine::Button* b : {upgrade->btnUpgradeLiftingSpeedCoin.Get(), upgrade->btnUpgradeEarningScaleCoin.Get()}) {
      if (!Usable(b)) continue;
      const GameConfig& config = *GameConfig::INSTANCE;
      const UpgradeStepConfig* step = b == upgrade->btnUpgradeLiftingSpeedCoin.Get() ? config.GetNextLiftingSpeed()
                                                                                   : config.GetNextEarningScale();
      if (step && GameData::INSTANCE->coin >= step->priceCoin) return Tap(b), true;
    }
    Tap(upgrade->btnClose.Get());
    return true;
  }
  // Back after time away: double it with an ad when one is ready, else collect.
  if (auto* welcome = OpenPopup<PopupWelcomeBack>(animating)) {
    if (!act) return true;
    engine::Button* doubled = welcome->btnDouble.Get();
    Tap(Tarvel::TarvelAdsSdk::IsRewardedReady() && Usable(doubled) ? doubled : welcome->btnCollect.Get());
    return true;
  }
  if (auto* bag = OpenPopup<PopupBag>(animating)) return (act && Tap(bag->btnClose.Get())), true;
  if (auto* setting = OpenPopup<PopupSetting>(animating)) return (act && Tap(setting->btnClose.Get())), true;
  return animating;
}

void AutoPlayer::Lift(GameController& controller) {
  ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  if (!view || view->autoClick || !view->IsWaiting()) return;
  Tap(controller.btnLifting.Get());
}

void AutoPlayer::Decide(GameController& controller) {
  // Boosts are free for watching an ad: take them when offered, but do not
  // keep asking when no ad comes.
  const double now = engine::Time::timeAsDouble();
  if (now >= nextBoostTry_) {
    nextBoostTry_ = now + kBoostRetrySeconds;
    if (Usable(controller.btnX2Speed.Get())) return void(Tap(controller.btnX2Speed.Get()));
    if (Usable(controller.btnAutoClick.Get())) return void(Tap(controller.btnAutoClick.Get()));
  }

  const GameData& data = *GameData::INSTANCE;
  const GameConfig& config = *GameConfig::INSTANCE;
  const ItemConfig* next = controller.NextItem();
  const UpgradeStepConfig* speed = config.GetNextLiftingSpeed();
  const UpgradeStepConfig* earn = config.GetNextEarningScale();
  int64_t cheapest = std::numeric_limits<int64_t>::max();
  for (int64_t price : {next ? next->priceCoin : cheapest, speed ? speed->priceCoin : cheapest,
                        earn ? earn->priceCoin : cheapest})
    cheapest = std::min(cheapest, price);

  ViewNextItem* panel = ViewNextItem::INSTANCE.Get();
  if (next && data.coin >= next->priceCoin && next->priceCoin == cheapest && panel &&
      Usable(panel->btnBuyCoin.Get()))
    return void(Tap(panel->btnBuyCoin.Get()));
  if (((speed && data.coin >= speed->priceCoin) || (earn && data.coin >= earn->priceCoin)) &&
      cheapest != (next ? next->priceCoin : -1))
    return void(Tap(controller.btnUpgrade.Get()));

  const int64_t sale = static_cast<int64_t>(static_cast<float>(data.strength) * controller.GetEarningScale());
  const bool nothingLeft = cheapest == std::numeric_limits<int64_t>::max();
  const bool affordableAfterSale = !nothingLeft && data.coin < cheapest && data.coin + sale >= cheapest;
  const bool longSinceSale = nothingLeft && engine::Time::timeAsDouble() - lastSale_ > 30;
  if (data.strength > 0 && (affordableAfterSale || longSinceSale)) {
    if (Tap(controller.btnSell.Get())) lastSale_ = engine::Time::timeAsDouble();
  }
}

}  // namespace app
