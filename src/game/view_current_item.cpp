/*
 * Counts down one phase at a time in Update, where time is what is left and currentMaxTime the
 * full length. StartWaiting and StartLifting set both together, so progress is measured against
 * the length the phase began with. Update does nothing until RunProgress has been called.
 */
#include "game/view_current_item.hpp"

#include <utility>

#include "game/app_utils.hpp"
#include "game/character.hpp"
#include "game/game_manager.hpp"
#include "platform/core/time.hpp"

void ViewCurrentItem::Awake() { INSTANCE = this; }

void ViewCurrentItem::InitItem(const ItemConfig& itemConfig) {
  if (engine::Text* label = textItemName.Get()) label->text = itemConfig.name();
  if (engine::Text* label = textItemStrength.Get()) label->text = AppUtils::FormatNumber(itemConfig.strength);
  if (engine::Image* icon = imgIcon.Get()) {
    icon->SetSpriteByPath(itemConfig.icon);
    icon->SetNativeSize();
  }
}

void ViewCurrentItem::RunProgress(std::function<void()> liftingCompleteAction_) {
  liftingCompleteAction = std::move(liftingCompleteAction_);
  running = true;
  // A length of 0 means no phase has begun; a later call that finds one set leaves it undisturbed.
  if (currentMaxTime == 0) StartWaiting();
}

void ViewCurrentItem::Update() {
  if (!running) return;
  time -= engine::Time::deltaTime();
  if (waiting) {
    if (time < 0 || autoClick) StartLifting();
    return;
  }
  // In a lift of 4 seconds with 1.9 left, progress is (4 - 1.9) / 4 = 0.525, just past the halfway
  // mark.
  const float progress = (currentMaxTime - time) / currentMaxTime;
  if (engine::Image* bar = imgProgress.Get()) bar->SetFillAmount(progress);
  if (progress > 0.5f && !lifting) {
    // Stops later frames of this lift from calling again. A long frame that jumps past the end
    // still passes here before the wait starts.
    lifting = true;
    if (liftingCompleteAction) liftingCompleteAction();
  }
  // The time left over is dropped: every phase lasts at least its length.
  if (progress > 1) StartWaiting();
}

void ViewCurrentItem::CheckToLifting() {
  if (autoClick || !waiting) return;
  StartLifting();
}

float ViewCurrentItem::GetTimeWaiting() const { return GameConfig::INSTANCE->timeWaiting; }

float ViewCurrentItem::GetTimeLifting() const {
  if (GameManager::upgradeStepConfigLiftingSpeed) return GameManager::upgradeStepConfigLiftingSpeed->value;
  return GameConfig::INSTANCE->timeLifting;
}

void ViewCurrentItem::StartLifting() {
  waiting = false;
  lifting = false;
  time = currentMaxTime = PhaseLength(GetTimeLifting());
  // The bar is left at 0, where the end of the last lift put it.
  if (Character* character = Character::INSTANCE.Get()) character->Lifting(false);
}

void ViewCurrentItem::StartWaiting() {
  waiting = true;
  time = currentMaxTime = PhaseLength(GetTimeWaiting());
  if (engine::Image* bar = imgProgress.Get()) bar->SetFillAmount(0);
}
