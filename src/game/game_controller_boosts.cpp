// The double-speed and auto-lift buttons of the game screen: each asks for a
// rewarded advertisement and, when the reward is earned, starts its boost on
// the equipped-item panel. An advertisement not earned (or not shown) grants
// nothing.
//
// At the start of play the controller's object gets the keeper of what
// outlives a run (OfflineProgress): the boosts the last run left resume and
// its time away is granted.
#include "game/game_controller.hpp"
#include "game/offline_progress.hpp"
#include "game/view_current_item.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace {

void ShowRewardedForBoost(const char* placement, void (ViewCurrentItem::*startBoost)()) {
  Tarvel::TarvelAdsSdk::ShowRewarded(
      [startBoost](bool rewarded) {
        if (!rewarded) return;
        if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) (view->*startBoost)();
      },
      placement, {});
}

}  // namespace

void GameController::OnBtnX2SpeedClick() { ShowRewardedForBoost("Game_BtnX2Speed", &ViewCurrentItem::SetX2Speed); }

void GameController::OnBtnAutoClick() { ShowRewardedForBoost("Game_BtnAutoClick", &ViewCurrentItem::SetAutoClick); }

void GameController::ResumeFromLastRun() {
  OfflineProgress* keeper = gameObject->GetComponent<OfflineProgress>();
  if (!keeper) keeper = gameObject->AddComponent<OfflineProgress>();
  keeper->ResumeFromLastRun();
}
