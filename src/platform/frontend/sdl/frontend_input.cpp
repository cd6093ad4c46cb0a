// The front-end's input: SDL events read before the frame are queued, and
// routed in the runtime's input phase, where the pointer router delivers
// them to the controls. A press belongs to whatever took it (a test ad, a
// banner, the console button, or the game) until its release. A key is the
// front-end's own (window_keys.hpp) or goes to the game's key table.
#include <SDL.h>

#include "platform/core/application.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/frontend/sdl/frontend_impl.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/standins/social_platform.hpp"
#include "platform/ui/button.hpp"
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

// Keys the front-end keeps whatever the modifiers (Ctrl+Q is its own only
// with Ctrl, so Q alone may be the game's).
bool IsFrontendKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_p: case SDLK_h: case SDLK_F1: case SDLK_F2: case SDLK_F11: case SDLK_BACKQUOTE:
      return true;
    default:
      return false;
  }
}

}  // namespace

void Frontend::Impl::SetKeys(std::vector<frontend::KeyBinding> given) {
  keys.clear();
  for (frontend::KeyBinding& binding : given) {
    const SDL_Keycode key = SDL_GetKeyFromName(binding.key.c_str());
    if (key == SDLK_UNKNOWN) {
      Log::Error("The game's key '" + binding.key + "' (" + binding.does + ") is no key of the keyboard: left out");
    } else if (IsFrontendKey(key)) {
      Log::Error("The game's key '" + binding.key + "' (" + binding.does + ") is the window's own: left out");
    } else if (BindingOf(key)) {
      Log::Error("The game's key '" + binding.key + "' (" + binding.does + ") is bound already: left out");
    } else {
      keys.push_back({key, std::move(binding)});
    }
  }
  if (cards) cards->ListKeys(KeyList());
}

const frontend::KeyBinding* Frontend::Impl::BindingOf(SDL_Keycode key) const {
  for (const BoundKey& bound : keys)
    if (bound.key == key) return &bound.binding;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> Frontend::Impl::KeyList() const {
  std::vector<std::pair<std::string, std::string>> list;
  for (const BoundKey& bound : keys) list.emplace_back(bound.binding.key, bound.binding.does);
  for (const auto& [key, does] : frontend::FRONTEND_KEYS) list.emplace_back(key, does);
  return list;
}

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
  if (!IsModifierKey(event.keysym.sym)) inputs.push_back({Input::Kind::Key, {}, event.keysym.sym});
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
      case Input::Kind::Key:
        RouteKey(input.key);
        forGame = true;
        break;
      case Input::Kind::SocialScreen:
        standins::SocialPlatform::ToggleOwnScreen();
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

void Frontend::Impl::RouteKey(SDL_Keycode key) {
  if (key == SDLK_h) {
    if (cards->helpShown()) cards->Dismiss();
    else cards->ToggleHelp();
    return;
  }
  if (key == SDLK_p && !cards->helpShown()) {
    cards->TogglePause();
    return;
  }
  if (cards->Showing()) {  // the key that puts the card away does nothing else
    cards->Dismiss();
    return;
  }
  if (SocialOverlay::Showing()) {
    if (key == SDLK_ESCAPE) standins::SocialPlatform::CloseOwnScreen();
    return;
  }
  // A full-screen ad covers the game: only leaving it is possible.
  auto& mediation = standins::AdMediation::Instance();
  if (auto ad = mediation.Showing()) {
    if (key == SDLK_ESCAPE && ad->canClose) mediation.CloseShownAd();
    return;
  }
  const frontend::KeyBinding* binding = BindingOf(key);
  if (!binding) return;
  // A copy: the binding may set the keys anew.
  const frontend::KeyBinding run = *binding;
  Guarded([&] {
    if (run.control) {
      if (Button* control = run.control()) PointerInput::PressControl(control->gameObject);
    } else if (run.action) {
      run.action();
    }
  });
}

}  // namespace engine::sdl
