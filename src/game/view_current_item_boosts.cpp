// The two boosts of the equipped-item panel. Each runs for a remotely set
// number of seconds, read when it starts, and shown by its count-down; while
// it runs its button on the game screen is hidden, so it cannot be bought
// twice. The offer popups start the same boosts and may call while one runs:
// that call does nothing.
#include <limits>

#include "game/game_controller.hpp"
#include "game/view_current_item.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "services/remote_config.hpp"

namespace {

// The count-down takes whole seconds in 32 bits; a remote value beyond that
// range is held at the nearest end rather than wrapped into a negative time.
int32_t ToCountDownSeconds(int64_t seconds) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(seconds < lo ? lo : seconds > hi ? hi : seconds);
}

engine::Ref<engine::Button> ControllerButton(engine::Ref<engine::Button> GameController::*button) {
  GameController* controller = GameController::INSTANCE.Get();
  return controller ? controller->*button : engine::Ref<engine::Button>();
}

}  // namespace

void ViewCurrentItem::SetX2Speed() {
  if (x2Speed) return;
  StartBoost(&ViewCurrentItem::x2Speed, countDownX2Speed, ControllerButton(&GameController::btnX2Speed),
             Tarvel::RemoteConfig::CONFIG.timeX2Speed);
}

void ViewCurrentItem::SetAutoClick() {
  if (autoClick) return;
  StartBoost(&ViewCurrentItem::autoClick, countDownAutoClick, ControllerButton(&GameController::btnAutoClick),
             Tarvel::RemoteConfig::CONFIG.timeAutoClick);
}

void ViewCurrentItem::StartBoost(bool ViewCurrentItem::*flag, engine::Ref<TarvelCommon::TextCountDown> countDown,
                                 engine::Ref<engine::Button> button, int64_t seconds) {
  TarvelCommon::TextCountDown* clock = countDown.Get();
  if (!clock) {
    // Without its count-down a boost would never end.
    engine::Log::Error("ViewCurrentItem: a boost has no count-down; it is not started");
    return;
  }
  this->*flag = true;
  clock->gameObject->SetActive(true);
  if (engine::Button* b = button.Get()) b->gameObject->SetActive(false);
  engine::Ref<ViewCurrentItem> self = this;
  clock->StartCountDown(ToCountDownSeconds(seconds), 0, [self, flag, countDown, button] {
    if (ViewCurrentItem* view = self.Get()) view->*flag = false;
    if (TarvelCommon::TextCountDown* c = countDown.Get()) c->gameObject->SetActive(false);
    if (engine::Button* b = button.Get()) b->gameObject->SetActive(true);
  });
}
