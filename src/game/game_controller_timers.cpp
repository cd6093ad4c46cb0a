// The game controller's timers and popups: the music and the bottom banner
// at the start of play, the periodic in-game interstitial, the periodic
// offer popup that alternates the two boosts (and an extra offer shortly
// after a costly unlock), and the bag, upgrade and settings buttons.
//
// Both timers are routines of the controller: they stop when it is
// destroyed or deactivated and are not restarted. Exactly one offer timer
// runs at a time; every offer, whether the timer or an unlock brought it,
// starts the count again.
#include "framework/sound.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/sound_constant.hpp"
#include "game/view_current_item.hpp"
#include "platform/core/tween.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace {

constexpr float OFFER_AFTER_UNLOCK_SECONDS = 2;

void ShowBottomBanner() { Tarvel::TarvelAdsSdk::ShowBanner(0, 0, Tarvel::AdsBannerPosition::Bottom); }

bool BoostRunning() {
  const ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  return view && (view->x2Speed || view->autoClick);
}

}  // namespace

void GameController::OnStartTimers() {
  TarvelCommon::SoundManager::Play(SoundConstant::MUSIC);
  ShowBottomBanner();
  StartCoroutine(HandlerShowInterstitial());
  coroutineShowOffer = StartCoroutine(HandlerShowPopupOffer());
}

// Buying or winning an item that costs more than the threshold brings an
// offer two seconds (of real time) later; equipping an owned item does not.
void GameController::OnUseItemExtra(UseItemEvent& e) {
  if (e.isUnlockNewItem) {
    const ItemConfig* item = GameConfig::INSTANCE->GetItemConfig(GameData::INSTANCE->itemIdUsed);
    if (item && item->priceCoin > Tarvel::RemoteConfig::CONFIG.minCoinToShowPopupOffer) {
      engine::Ref<GameController> self(this);
      engine::Tweens::DelayedCall(
          OFFER_AFTER_UNLOCK_SECONDS,
          [self] {
            if (GameController* controller = self.Get()) controller->ShowPopupOffer();
          },
          true);
    }
  }
  ShowBottomBanner();
}

void GameController::OnBtnBagClick() { PopupBag::INSTANCE()->Show({}); }
void GameController::OnBtnUpgradeClick() { PopupUpgrade::INSTANCE()->Show({}); }
void GameController::OnBtnSettingClick() { PopupSetting::INSTANCE()->Show({}); }

// Whether an interstitial really shows is the ad facade's pacing decision.
engine::Routine GameController::HandlerShowInterstitial() {
  while (true) {
    co_await engine::WaitForSeconds{static_cast<float>(Tarvel::RemoteConfig::CONFIG.timeToCheckShowInterstitialInGame)};
    Tarvel::TarvelAdsSdk::ShowInterstitial(nullptr, "Game_ShowWhenPlay", {});
    ShowBottomBanner();
  }
}

engine::Routine GameController::HandlerShowPopupOffer() {
  co_await engine::WaitForSeconds{static_cast<float>(Tarvel::RemoteConfig::CONFIG.timeToCheckShowPopupOffer)};
  ShowPopupOffer();
}

// Offers take turns, double speed first. While a boost runs no offer shows
// and the turn stays with the one that was due.
void GameController::ShowPopupOffer() {
  if (!BoostRunning()) {
    if (indexShowPopupOffer % 2 == 0) PopupX2Speed::INSTANCE()->Show({});
    else PopupAutoClick::INSTANCE()->Show({});
    ++indexShowPopupOffer;
  }
  if (coroutineShowOffer) StopCoroutine(coroutineShowOffer);
  coroutineShowOffer = StartCoroutine(HandlerShowPopupOffer());
}
