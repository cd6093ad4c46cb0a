// The front-end's input: SDL events read before the frame are queued, and
// routed in the runtime's input phase, where the pointer router delivers
// them to the controls. A press belongs to whatever took it (a test ad, a
// banner, the console button, or the game) until its release.
#include <SDL.h>

#include "platform/core/application.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/frontend/sdl/frontend_impl.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/standins/social_platform.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/screen_cover.hpp"
#include "platform/ui/selectable.hpp"

namespace engine::sdl {

namespace {

// The control a press at `point` would act on: the nearest one with a
// Selectable at or above what lies under it.
GameObject* ControlUnder(Vector2 point) {
  for (GameObject* hit = PointerInput::HitTest(point); hit;) {
    if (hit->GetComponent<Selectable>()) return hit;
    Transform* parent = hit->transform->parent();
    hit = parent ? parent->gameObject : nullptr;
  }
  return nullptr;
}

// Keys that only change another (Shift, Ctrl, Alt, the system key, the
// locks): pressed alone they are no key to go on with.
bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_MODE: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Frontend::Impl::PollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        closed = true;
        Application::Quit();
        break;
      case SDL_WINDOWEVENT:
        if (window && event.window.windowID == SDL_GetWindowID(window)) OnWindowEvent(event.window);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
          inputs.push_back({Input::Kind::Down, {static_cast<float>(event.button.x), static_cast<float>(event.button.y)}});
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
          inputs.push_back({Input::Kind::Up, {static_cast<float>(event.button.x), static_cast<float>(event.button.y)}});
        break;
      case SDL_KEYDOWN:
        OnKey(event.key);
        break;
      default:
        break;
    }
  }
}

void Frontend::Impl::OnWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      UpdateLetterbox();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      FocusChanged(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      FocusChanged(false);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      minimized = true;
      if (!pausedByMinimize) {
        pausedByMinimize = true;
        runtime.SendPause(true);
      }
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      minimized = false;
      if (pausedByMinimize) {
        pausedByMinimize = false;
        runtime.SendPause(false);
      }
      break;
    case SDL_WINDOWEVENT_CLOSE:
      closed = true;
      Application::Quit();
      break;
    default:
      break;
  }
}

// A player who looks away finds the game paused: the card stays up when the
// window comes back, until a click or a key.
void Frontend::Impl::FocusChanged(bool focused) {
  runtime.SendFocus(focused);
  if (!focused) cards->Pause();
}

void Frontend::Impl::ToggleFullscreen() {
  if (!window) return;
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  if (SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
    Log::Error(std::string("Full screen is not available: ") + SDL_GetError());
  UpdateLetterbox();
}

void Frontend::Impl::OnKey(const SDL_KeyboardEvent& event) {
  if (event.repeat) return;
  if (event.keysym.sym == SDLK_q && (event.keysym.mod & KMOD_CTRL)) {
    Log::Message("Quit (Ctrl+Q)");
    closed = true;
    Application::Quit();
    return;
  }
  if (event.keysym.sym == SDLK_F11) {
    ToggleFullscreen();
    return;
  }
  if (event.keysym.scancode == SDL_SCANCODE_GRAVE || event.keysym.sym == SDLK_F1) {
    if (console) console->Toggle();
    return;
  }
  if (event.keysym.sym == SDLK_F2) {
    inputs.push_back({Input::Kind::SocialScreen, {}});
    return;
  }
  auto command = [this](Command c) { inputs.push_back({Input::Kind::Command, {}, c}); };
  switch (event.keysym.sym) {
    case SDLK_SPACE: command(Command::Lift); break;
    case SDLK_s: command(Command::Sell); break;
    case SDLK_b: command(Command::Bag); break;
    case SDLK_u: command(Command::Upgrade); break;
    case SDLK_l: command(Command::Leaderboard); break;
    case SDLK_ESCAPE: command(Command::Back); break;
    case SDLK_p: command(Command::Pause); break;
    case SDLK_h: command(Command::Help); break;
    default:
      if (!IsModifierKey(event.keysym.sym)) inputs.push_back({Input::Kind::OtherKey, {}});
      break;
  }
}

void Frontend::Impl::RouteInput() {
  bool forGame = false;
  while (!inputs.empty()) {
    Input input = inputs.front();
    inputs.pop_front();
    Vector2 screen;
    switch (input.kind) {
      case Input::Kind::Down: {
        bool onScreen = letterbox.WindowToScreen(input.window, screen);
        RoutePress(screen, onScreen);
        forGame = forGame || pressOwner == PressOwner::Game;
        break;
      }
      case Input::Kind::Up:
        letterbox.WindowToScreen(input.window, screen);
        forGame = forGame || pressOwner == PressOwner::Game;
        RouteRelease(screen);
        break;
      case Input::Kind::Command:
        RouteCommand(input.command);
        forGame = true;
        break;
      case Input::Kind::SocialScreen:
        standins::SocialPlatform::ToggleOwnScreen();
        break;
      case Input::Kind::OtherKey:
        // A key of no command of its own goes on from a card, and does
        // nothing else.
        cards->Dismiss();
        break;
    }
  }
  // The router may have run earlier in this phase: deliver what was queued
  // now rather than a frame late.
  if (forGame) PointerInput::Dispatch();
  NoteCovers();
}

void Frontend::Impl::NoteCovers() {
  ScreenCover::Set(ScreenCover::Source::SocialScreen, SocialOverlay::Showing());
  ScreenCover::Set(ScreenCover::Source::FullscreenAd, AdOverlay::FullscreenShowing());
}

void Frontend::Impl::RoutePress(Vector2 screen, bool onScreen) {
  pressOwner = PressOwner::None;
  pressed.Reset();
  if (!onScreen) return;
  DrawTarget target = Target();
  if (cards->Press()) {
    pressOwner = PressOwner::Cards;
  } else if (social->Press(target, screen)) {
    pressOwner = PressOwner::Social;
  } else if (ads->Press(target, screen)) {
    pressOwner = PressOwner::Overlay;
  } else if (console->Press(target, screen)) {
    pressOwner = PressOwner::Console;
  } else {
    pressOwner = PressOwner::Game;
    pressed = ControlUnder(screen);
    PointerInput::Press(screen);
  }
}

void Frontend::Impl::RouteRelease(Vector2 screen) {
  PressOwner owner = pressOwner;
  pressOwner = PressOwner::None;
  pressed.Reset();
  if (owner == PressOwner::Social) social->Release(Target(), screen);
  if (owner == PressOwner::Overlay) ads->Release(Target(), screen);
  if (owner == PressOwner::Game) PointerInput::Release(screen);
}

void Frontend::Impl::RouteCommand(Command command) {
  if (command == Command::Help) {
    if (cards->helpShown()) cards->Dismiss();
    else cards->ToggleHelp();
    return;
  }
  if (command == Command::Pause && !cards->helpShown()) {
    cards->TogglePause();
    return;
  }
  if (cards->Showing()) {  // the key that puts the card away does nothing else
    cards->Dismiss();
    return;
  }
  if (SocialOverlay::Showing()) {
    if (command == Command::Back) standins::SocialPlatform::CloseOwnScreen();
    return;
  }
  // A full-screen ad covers the game: only leaving it is possible.
  auto& mediation = standins::AdMediation::Instance();
  if (auto shown = mediation.Showing()) {
    if (command == Command::Back && shown->canClose) mediation.CloseShownAd();
    return;
  }
  if (commandHandler) Guarded([&] { commandHandler(command); });
}

}  // namespace engine::sdl
