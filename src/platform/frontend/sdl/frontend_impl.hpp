// The front-end's insides, shared by its drawing (sdl_frontend.cpp) and its
// input (frontend_input.cpp). Not for use outside this directory.
#pragma once

#include <SDL.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/audio_device.hpp"
#include "platform/core/object.hpp"
#include "platform/core/result.hpp"
#include "platform/core/signal.hpp"
#include "platform/frontend/window_keys.hpp"
#include "platform/frontend/sdl/player_cards.hpp"
#include "platform/frontend/sdl/ad_overlay.hpp"
#include "platform/frontend/sdl/console_overlay.hpp"
#include "platform/frontend/sdl/draw_list.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/font_library.hpp"
#include "platform/frontend/sdl/frame_composer.hpp"
#include "platform/frontend/sdl/letterbox.hpp"
#include "platform/frontend/sdl/mixer_audio_device.hpp"
#include "platform/frontend/sdl/picture_textures.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/frontend/sdl/sdl_session.hpp"
#include "platform/frontend/sdl/sized_textures.hpp"
#include "platform/frontend/sdl/save_notice.hpp"
#include "platform/frontend/sdl/social_overlay.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/frontend/sdl/ui_painter.hpp"
#include "platform/frontend/sdl/world_painter.hpp"

namespace engine::sdl {

struct Frontend::Impl {
  Impl(Runtime& runtime, FrontendOptions options);
  ~Impl();

  Result<void> OpenWindow();
  Result<void> OpenSurface();
  void OpenSound();
  void PollSound(bool wait);
  void InstallHooks();
  void UpdateLetterbox();
  DrawTarget Target() const { return DrawTarget(renderer, letterbox.viewport().w, letterbox.viewport().h); }

  void Draw();
  // The pixel format the renderer draws in.
  Uint32 OutputFormat() const;
  Result<void> SaveScreenshot(const std::string& file);
  void Pace();

  // Input (frontend_input.cpp).
  void PollEvents();
  void OnWindowEvent(const SDL_WindowEvent& event);
  void OnKey(const SDL_KeyboardEvent& event);
  void RouteInput();
  void RoutePress(Vector2 screen, bool onScreen);
  void RouteRelease(Vector2 screen);
  void SetKeys(std::vector<frontend::KeyBinding> given);
  void RouteKey(SDL_Keycode key);
  // The game's binding for `key`, or null.
  const frontend::KeyBinding* BindingOf(SDL_Keycode key) const;
  // The lines of the keys card: the game's keys, then the front-end's.
  std::vector<std::pair<std::string, std::string>> KeyList() const;
  // Tells the game what of the front-end's own covers its screen
  // (ScreenCover; the cards say so themselves).
  void NoteCovers();
  void FocusChanged(bool focused);
  void ToggleFullscreen();

  struct Input {
    enum class Kind { Down, Up, Key, SocialScreen } kind;
    Vector2 window;
    SDL_Keycode key = SDLK_UNKNOWN;
  };
  struct BoundKey {
    SDL_Keycode key;
    frontend::KeyBinding binding;
  };
  // RoutePress asks the cards, the social screen, the ads and the console in that order; the game
  // gets what none of them takes. A press off the picture leaves None, so its release reaches
  // nobody. A release goes to the owner of the press wherever the pointer is by then: press an ad,
  // let go over a game button, and the ad gets the release.
  enum class PressOwner { None, Overlay, Social, Console, Cards, Game };

  Runtime& runtime;
  FrontendOptions options;
  Result<void> opened = Failure{"not opened yet"};  // the window or surface, or why there is none
  std::unique_ptr<SdlSession> session;
  SDL_Window* window = nullptr;
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
  bool vsync = false;
  Letterbox letterbox;
  int previousScreenW = 0, previousScreenH = 0;

  std::unique_ptr<FontLibrary> fonts;
  std::unique_ptr<TextPainter> text;
  std::unique_ptr<PictureTextures> pictures;
  std::unique_ptr<SizedTextures> sized;
  std::unique_ptr<UiPainter> ui;
  std::unique_ptr<WorldPainter> world;
  std::unique_ptr<AdOverlay> ads;
  std::unique_ptr<SocialOverlay> social;
  std::unique_ptr<ConsoleOverlay> console;
  std::unique_ptr<PlayerCards> cards;
  std::unique_ptr<SaveNotice> saveNotice;
  // The world and the screen controls are recorded, then composed.
  DrawList frameList;
  std::unique_ptr<FrameComposer> composer;

  std::shared_ptr<MixerAudioDevice> sound;
  std::shared_ptr<AudioDevice> previousDevice;

  std::deque<Input> inputs;
  std::vector<BoundKey> keys;  // the game's, in the order registered
  PressOwner pressOwner = PressOwner::None;
  Ref<GameObject> pressed;
  bool minimized = false;
  bool pausedByMinimize = false;
  bool closed = false;
  bool drewThisFrame = false;
  uint64_t lastFrameTicks = 0;
  uint64_t startTicks = 0;
  bool shown = false;  // the first frame was presented in the window
  int64_t framesDrawn = 0;
  // The input and render hooks, removed from the runtime when this goes
  // (the destructor disconnects them first).
  Connection inputHook;
  Connection renderHook;
};

}  // namespace engine::sdl
