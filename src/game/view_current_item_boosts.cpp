// The two boosts of the equipped-item panel. Each runs for a remotely set
// number of seconds, read when it starts, and shown by its count-down; while
// it runs its button on the game screen is hidden, so it cannot be bought
// twice. The offer popups start the same boosts and may call while one runs:
// that call does nothing. A running boost's time left is kept in its own
// record (BoostData) and resumed at the next start of play.
#include <cmath>
#include <limits>

#include "game/game_controller.hpp"
#include "game/game_data.hpp"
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

double Left(bool running, const engine::Ref<TarvelCommon::TextCountDown>& countDown) {
  const TarvelCommon::TextCountDown* clock = countDown.Get();
  if (!running || !clock || !clock->IsRunning()) return 0;
  return clock->CurrentTime() > 0 ? clock->CurrentTime() : 0;
}

// Whether a save of `now` can wait: the same boosts run, and none of their
// times moved by the step since `saved`.
bool CloseTo(double now, double saved) {
  return (now > 0) == (saved > 0) && std::abs(now - saved) < ViewCurrentItem::BOOST_SAVE_STEP;
}

// The whole seconds a stored time resumes for: the nearest, at most a fresh
// boost's (a record can hold more only after the remote time shrank, or if
// it was tampered with).
int64_t ResumeSeconds(double left, int64_t freshSeconds) {
  const double capped = left < static_cast<double>(freshSeconds) ? left : static_cast<double>(freshSeconds);
  return capped > 0 ? std::llround(capped) : 0;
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

double ViewCurrentItem::X2SpeedLeft() const { return Left(x2Speed, countDownX2Speed); }

double ViewCurrentItem::AutoClickLeft() const { return Left(autoClick, countDownAutoClick); }

void ViewCurrentItem::SaveBoosts(bool exact) {
  if (!BoostData::INSTANCE) BoostData::Init();
  BoostData& saved = *BoostData::INSTANCE;
  const double x2 = X2SpeedLeft();
  const double auto_ = AutoClickLeft();
  if (x2 == saved.x2SpeedLeft && auto_ == saved.autoClickLeft) return;
  if (!exact && CloseTo(x2, saved.x2SpeedLeft) && CloseTo(auto_, saved.autoClickLeft)) return;
  saved.x2SpeedLeft = x2;
  saved.autoClickLeft = auto_;
  BoostData::Save();
}

void ViewCurrentItem::ResumeBoosts(const BoostData& saved) {
  const Tarvel::RemoteConfig& config = Tarvel::RemoteConfig::CONFIG;
  if (const int64_t seconds = ResumeSeconds(saved.x2SpeedLeft, config.timeX2Speed); seconds > 0 && !x2Speed) {
    engine::Log::Message("ViewCurrentItem: double speed resumes with " + std::to_string(seconds) + " s left");
    StartBoost(&ViewCurrentItem::x2Speed, countDownX2Speed, ControllerButton(&GameController::btnX2Speed), seconds);
  }
  if (const int64_t seconds = ResumeSeconds(saved.autoClickLeft, config.timeAutoClick); seconds > 0 && !autoClick) {
    engine::Log::Message("ViewCurrentItem: auto lift resumes with " + std::to_string(seconds) + " s left");
    StartBoost(&ViewCurrentItem::autoClick, countDownAutoClick, ControllerButton(&GameController::btnAutoClick),
               seconds);
  }
}
