#include "app/windowed.hpp"

#include "app/app.hpp"
#include "app/content/content.hpp"
#include "app/content/register_content.hpp"
#include "build_settings.hpp"
#include "game/game_controller.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/screen.hpp"
#include "platform/core/time.hpp"
#ifdef TARVEL_HAVE_SDL
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/frontend/sdl/sdl_session.hpp"
#endif
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/tap.hpp"

namespace app {

#ifdef TARVEL_HAVE_SDL

namespace {

constexpr int KEY_POINTER = 7;  // keys press controls as a pointer of their own

// A press and a release on the control, through the pointer routing, when
// nothing lies over it (a key does not act through an open popup).
void PressControl(engine::GameObject* control) {
  if (!control || !control->activeInHierarchy()) return;
  engine::Vector2 centre = engine::ui::CenterOf(control);
  engine::GameObject* hit = engine::PointerInput::HitTest(centre);
  if (!hit || !hit->transform->IsChildOf(control->transform)) return;
  engine::PointerInput::Press(centre, KEY_POINTER);
  engine::PointerInput::Release(centre, KEY_POINTER);
}

void PressButton(const engine::Ref<engine::Button>& button) {
  if (engine::Button* b = button.Get()) PressControl(b->gameObject);
}

// The popup drawn on top: the last active child of the popup canvas.
engine::GameObject* TopPopup() {
  engine::GameObject* holder = engine::GameObject::Find("Canvas/PopupCanvas");
  if (!holder) return nullptr;
  const auto& children = holder->transform->children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->gameObject->activeInHierarchy()) return (*it)->gameObject;
  return nullptr;
}

// Escape leaves the top popup the way its own control does.
void CloseTopPopup() {
  engine::GameObject* popup = TopPopup();
  if (!popup) return;
  for (const char* name : {"BtnClose", "BtnNoThanks"}) {
    for (engine::Button* button : popup->GetComponentsInChildren<engine::Button>()) {
      if (button->gameObject->name == name && button->IsInteractable()) {
        PressControl(button->gameObject);
        return;
      }
    }
  }
}

}  // namespace

void ApplyCommand(engine::sdl::Command command) {
  GameController* game = GameController::INSTANCE.Get();
  switch (command) {
    case engine::sdl::Command::Lift:
      if (game) PressButton(game->btnLifting);
      break;
    case engine::sdl::Command::Sell:
      if (game) PressButton(game->btnSell);
      break;
    case engine::sdl::Command::Bag:
      if (game) PressButton(game->btnBag);
      break;
    case engine::sdl::Command::Upgrade:
      if (game) PressButton(game->btnUpgrade);
      break;
    case engine::sdl::Command::Leaderboard:
      if (engine::GameObject* trophy = engine::GameObject::Find("Canvas/BtnLeaderboard")) PressControl(trophy);
      break;
    case engine::sdl::Command::Back:
      CloseTopPopup();
      break;
    case engine::sdl::Command::Pause:
    case engine::sdl::Command::Help:
      break;  // the front-end's own cards
  }
}

bool CanOpenWindow() { return engine::sdl::HasDisplay(); }

int RunWindowed(App& app) {
  // A player is at the window: shown ads wait for the close control (unless
  // the bot plays, which does not look for it).
  auto& ads = engine::standins::AdMediation::Instance();
  auto settings = ads.settings();
  settings.autoClose = app.options().autoplay;
  ads.Configure(settings);

  engine::sdl::FrontendOptions options;
  options.console = app.consoleLines();
  options.consoleButton = build_settings::DEV_BUILD;
  engine::sdl::Frontend frontend(app.runtime(), options);
  if (!frontend.isOpen()) {
    engine::Log::Message("No game window (" + frontend.error() + "): the game plays itself headless");
    settings.autoClose = true;
    ads.Configure(settings);
    content::RegisterSilentSounds();
    return NO_WINDOW;
  }
  frontend.SetCommandHandler(ApplyCommand);

  const std::optional<double> limit = app.options().seconds;
  frontend.Run([&] { return limit && engine::Time::unscaledTimeAsDouble() >= *limit; });
  return 0;
}

engine::Result<void> SaveScreenshot(engine::Runtime& runtime, const std::string& file) {
  if (engine::sdl::Frontend* live = engine::sdl::Frontend::Current()) return live->SaveScreenshot(file);
  engine::sdl::FrontendOptions options;
  options.window = false;
  options.width = engine::Screen::width();
  options.height = engine::Screen::height();
  options.sound = false;
  options.hooks = false;
  engine::sdl::Frontend offscreen(runtime, options);
  return offscreen.SaveScreenshot(file);
}

#else

// Built without the desktop front-end: no window, no screenshot.

bool CanOpenWindow() { return false; }

int RunWindowed(App& app) {
  auto& ads = engine::standins::AdMediation::Instance();
  auto settings = ads.settings();
  settings.autoClose = true;
  ads.Configure(settings);
  engine::Log::Message("No game window (built without the desktop front-end): the game plays itself headless");
  content::RegisterSilentSounds();
  return NO_WINDOW;
}

engine::Result<void> SaveScreenshot(engine::Runtime&, const std::string& file) {
  return engine::Failure{"cannot write " + file + ": built without the desktop front-end (TARVEL_BUILD_SDL=OFF)"};
}

#endif

}  // namespace app
