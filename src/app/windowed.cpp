#include "app/windowed.hpp"

#include "app/app.hpp"
#include "app/content/content.hpp"
#include "app/content/register_content.hpp"
#include "build_settings.hpp"
#include "game/game_controller.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_x2_speed.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/screen.hpp"
#include "platform/core/time.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/tap.hpp"

namespace app {

namespace {

// A key presses a control with a click straight to it, when nothing lies
// over it but something on its way out (a closing popup): a key does not
// act through an open popup, and one pressed as a popup closes is not lost.
// No arrival shield stops it: a key is meant for what is on screen now.
bool PressControl(engine::GameObject* control) {
  if (!control || !control->activeInHierarchy()) return false;
  engine::GameObject* hit = engine::PointerInput::HitTestPastLeaving(engine::ui::CenterOf(control));
  if (!hit || !hit->transform->IsChildOf(control->transform)) return false;
  engine::PointerInput::SendClick(control);
  return true;
}

void PressButton(const engine::Ref<engine::Button>& button) {
  if (engine::Button* b = button.Get()) PressControl(b->gameObject);
}

// The popup drawn on top that is not closing: the last such active child of
// the popup canvas.
engine::GameObject* TopPopup() {
  engine::GameObject* holder = engine::GameObject::Find("Canvas/PopupCanvas");
  if (!holder) return nullptr;
  const auto& children = holder->transform->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    engine::GameObject* popup = (*it)->gameObject;
    if (popup->activeInHierarchy() && !popup->IsDestroyMarked() && !engine::PointerInput::IsLeaving(popup))
      return popup;
  }
  return nullptr;
}

// Escape leaves the top popup the way its own control does; an offer whose
// no-thanks control has not come yet closes as that control would.
void CloseTopPopup() {
  engine::GameObject* popup = TopPopup();
  if (!popup) return;
  for (const char* name : {"BtnClose", "BtnNoThanks"}) {
    for (engine::Button* button : popup->GetComponentsInChildren<engine::Button>()) {
      if (button->gameObject->name == name && button->gameObject->activeInHierarchy() && button->IsInteractable()) {
        engine::PointerInput::SendClick(button->gameObject);
        return;
      }
    }
  }
  if (auto* offer = popup->GetComponent<PopupX2Speed>()) offer->Close();
  else if (auto* autoLift = popup->GetComponent<PopupAutoClick>()) autoLift->Close();
}

}  // namespace

void ApplyCommand(engine::frontend::Command command) {
  GameController* game = GameController::INSTANCE.Get();
  switch (command) {
    case engine::frontend::Command::Lift:
      if (game) PressButton(game->btnLifting);
      break;
    case engine::frontend::Command::Sell:
      if (game) PressButton(game->btnSell);
      break;
    case engine::frontend::Command::Bag:
      if (game) PressButton(game->btnBag);
      break;
    case engine::frontend::Command::Upgrade:
      if (game) PressButton(game->btnUpgrade);
      break;
    case engine::frontend::Command::Leaderboard:
      if (engine::GameObject* trophy = engine::GameObject::Find("Canvas/BtnLeaderboard")) PressControl(trophy);
      break;
    case engine::frontend::Command::Back:
      CloseTopPopup();
      break;
    case engine::frontend::Command::Pause:
    case engine::frontend::Command::Help:
      break;  // the front-end's own cards
  }
}

int RunWindowed(App& app) {
  // A player is at the window: shown ads wait for the close control (unless
  // the bot plays, which does not look for it).
  auto& ads = engine::standins::AdMediation::Instance();
  auto settings = ads.settings();
  settings.autoClose = app.options().autoplay;
  ads.Configure(settings);

  engine::Result<void> shown = engine::Failure{""};
  if (auto desktop = engine::frontend::LoadDesktop(); !desktop) {
    shown = engine::Failure{desktop.error()};
  } else {
    engine::frontend::WindowRun run;
    run.console = app.consoleLines();
    run.consoleButton = build_settings::DEV_BUILD;
    run.onCommand = ApplyCommand;
    const std::optional<double> limit = app.options().seconds;
    run.stop = [limit] { return limit && engine::Time::unscaledTimeAsDouble() >= *limit; };
    shown = (*desktop)->RunWindow(app.runtime(), run);
  }
  if (!shown) {
    engine::Log::Message("No game window (" + shown.error() + "): the game plays itself headless");
    settings.autoClose = true;
    ads.Configure(settings);
    content::RegisterSilentSounds();
    return NO_WINDOW;
  }
  return 0;
}

engine::Result<void> SaveScreenshot(engine::Runtime& runtime, const std::string& file) {
  auto desktop = engine::frontend::LoadDesktop();
  if (!desktop) return engine::Failure{"cannot write " + file + ": " + desktop.error()};
  return (*desktop)->SaveScreenshot(runtime, file);
}

}  // namespace app
