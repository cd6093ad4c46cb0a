// The game controller's timers and popups: the music and the bottom banner
// at the start of play, the periodic in-game interstitial, the periodic
// offer popup that alternates the two boosts (and an extra offer shortly
// after a costly unlock), and the bag, upgrade and settings buttons.
//
// Both timers are routines of the controller: they stop when it is
// destroyed or deactivated and are not restarted. Exactly one offer timer
// runs at a time; every offer, whether the timer or an unlock brought it,
// starts the count again.
//
// Nothing comes up over something else: an offer or an interstitial that
// falls due while a popup (a closing one too), a full-screen ad or one of
// the front-end's cards and screens (engine::ScreenCover) is up waits until
// the screen has been free for SCREEN_SETTLE_SECONDS of real time, looking
// every SCREEN_CHECK_SECONDS, and comes then; one due on a free screen comes
// at once.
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
#include "platform/core/time.hpp"
#include "platform/core/tween.hpp"
#include "platform/ui/screen_cover.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace {

constexpr float OFFER_AFTER_UNLOCK_SECONDS = 2;
constexpr float SCREEN_CHECK_SECONDS = 0.1f;
constexpr double SCREEN_SETTLE_SECONDS = 0.5;

bool ScreenFree() {
  return !TarvelCommon::AnyPopupExists() && !Tarvel::TarvelAdsSdk::IsFullscreenAdShowing() &&
         !engine::ScreenCover::Covered();
}

// One wait for a free screen: Ready() at the first look when nothing is in
// the way, else once the screen has stayed free for SCREEN_SETTLE_SECONDS.
struct FreeScreenWait {
  bool waited = false;
  double freeSince = -1;

  bool Ready() {
    if (!ScreenFree()) {
      waited = true;
      freeSince = -1;
      return false;
    }
    if (!waited) return true;
    const double now = engine::Time::unscaledTimeAsDouble();
    if (freeSince < 0) freeSince = now;
    return now - freeSince >= SCREEN_SETTLE_SECONDS;
  }
};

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
// The period counts from when the last one was asked for.
engine::Routine GameController::HandlerShowInterstitial() {
  while (true) {
    co_await engine::WaitForSeconds{static_cast<float>(Tarvel::RemoteConfig::CONFIG.timeToCheckShowInterstitialInGame)};
    for (FreeScreenWait wait; !wait.Ready();) co_await engine::WaitForSecondsRealtime{SCREEN_CHECK_SECONDS};
    Tarvel::TarvelAdsSdk::ShowInterstitial(nullptr, "Game_ShowWhenPlay", {});
    ShowBottomBanner();
  }
}

engine::Routine GameController::HandlerShowPopupOffer() {
  co_await engine::WaitForSeconds{static_cast<float>(Tarvel::RemoteConfig::CONFIG.timeToCheckShowPopupOffer)};
  ShowPopupOffer();
}

// An offer is due: it comes once the screen is free, and the count starts
// again from then. Offers take turns, double speed first. While a boost
// runs no offer shows and the turn stays with the one that was due.
void GameController::ShowPopupOffer() {
  if (coroutineShowOffer) StopCoroutine(coroutineShowOffer);
  coroutineShowOffer.Reset();
  auto whenFree = [](GameController* self) -> engine::Routine {
    for (FreeScreenWait wait; !wait.Ready();) co_await engine::WaitForSecondsRealtime{SCREEN_CHECK_SECONDS};
    if (!BoostRunning()) {
      if (self->indexShowPopupOffer % 2 == 0) PopupX2Speed::INSTANCE()->Show({});
      else PopupAutoClick::INSTANCE()->Show({});
      ++self->indexShowPopupOffer;
    }
    self->coroutineShowOffer = self->StartCoroutine(self->HandlerShowPopupOffer());
  };
  // A free screen shows the offer within this call, and the new count is
  // already the timer then.
  engine::RoutineHandle waiting = StartCoroutine(whenFree(this));
  if (waiting.IsRunning()) coroutineShowOffer = waiting;
}
