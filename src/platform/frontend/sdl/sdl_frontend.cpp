/*
 * Opens a window or an offscreen surface with a renderer, builds the painters on it, and drives
 * the game one frame at a time. RunFrame collects events and then runs the runtime's frame; hooks
 * on its input and render phases call back into Impl to route input and draw. After that the
 * picture is presented, if one was drawn, and Pace waits for the next frame's time. If opening
 * fails, the object still exists but has no painters, so the public methods check for that before
 * using them. Sound opens in the background and is polled from the input phase.
 */
#include "platform/frontend/sdl/sdl_frontend.hpp"

#include <algorithm>
#include <map>

#include "platform/audio/audio_clip.hpp"
#include "platform/core/application.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/screen.hpp"
#include "platform/frontend/sdl/frontend_impl.hpp"
#include "platform/frontend/sdl/png_file.hpp"
#include "platform/ui/screen_cover.hpp"
#include "platform/ui/ui_elements.hpp"

namespace engine::sdl {

namespace {

// Set only by a front-end with a window and a renderer; an offscreen one never becomes the current
// one.
Frontend* g_current = nullptr;
constexpr Color kNoCameraBackground = Color::Hex(0x1B2433);
constexpr int kDefaultFrameRate = 60;

}  // namespace

// --- Impl: opening and closing ---

Frontend::Impl::Impl(Runtime& rt, FrontendOptions opts)
    : runtime(rt), options(std::move(opts)), startTicks(SDL_GetPerformanceCounter()) {
  // Saved before UpdateLetterbox sets the game's resolution, so that the destructor can put it
  // back.
  previousScreenW = Screen::width();
  previousScreenH = Screen::height();
  session = std::make_unique<SdlSession>(options.window ? SdlSession::Needs::Window : SdlSession::Needs::Offscreen);
  opened = options.window ? OpenWindow() : OpenSurface();
  // On failure the painters, the sound and the hooks are never made; `opened` carries the reason
  // to error().
  if (!opened) return;
  // Order matters from here on: the later painters hold references to the fonts, text and textures
  // made before them, and the destructor takes them down users first.
  fonts = std::make_unique<FontLibrary>();
  text = std::make_unique<TextPainter>(renderer, *fonts);
  pictures = std::make_unique<PictureTextures>(renderer);
  sized = std::make_unique<SizedTextures>(renderer);
  ui = std::make_unique<UiPainter>(*pictures, *sized, *text);
  world = std::make_unique<WorldPainter>(*text);
  ads = std::make_unique<AdOverlay>(*text);
  social = std::make_unique<SocialOverlay>(*text);
  console = std::make_unique<ConsoleOverlay>(*text, options.console, options.consoleButton);
  cards = std::make_unique<PlayerCards>(*text);
  cards->ListKeys(KeyList());
  saveNotice = std::make_unique<SaveNotice>(*text);
  composer = std::make_unique<FrameComposer>(renderer, options.compose);
  UpdateLetterbox();
  if (options.sound) OpenSound();
  if (options.hooks) InstallHooks();
  // Pace measures from this moment, so the time spent opening does not count as a late first
  // frame.
  lastFrameTicks = SDL_GetPerformanceCounter();
}

Frontend::Impl::~Impl() {
  // The hooks capture `this`, so they are cut before anything they use goes away.
  inputHook.Disconnect();
  renderHook.Disconnect();
  ScreenCover::Set(ScreenCover::Source::SocialScreen, false);
  ScreenCover::Set(ScreenCover::Source::FullscreenAd, false);
  // The earlier device goes back in before ours is released. When PollSound has already done this,
  // `sound` is null and nothing is installed twice.
  if (sound) AudioDevice::Install(previousDevice);
  sound.reset();
  cards.reset();
  console.reset();
  saveNotice.reset();
  composer.reset();
  social.reset();
  ads.reset();
  world.reset();
  ui.reset();
  sized.reset();
  pictures.reset();
  text.reset();
  fonts.reset();
  // Destroying a renderer frees its textures too, so the texture caches above have to be gone by
  // now. The surface is freed after it because the software renderer draws into it.
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  if (surface) SDL_FreeSurface(surface);
  // Without a renderer the resolution was never changed, so there is nothing to restore.
  if (renderer) Screen::SetResolution(previousScreenW, previousScreenH);
  session.reset();
}

Result<void> Frontend::Impl::OpenWindow() {
  if (!session->video()) return Failure{std::string("no display: ") + SDL_GetError()};
  // SDL reads this hint when a texture is created, so it is set before any exist.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // Without a graphics device SDL's software renderer draws the window (the
  // same picture as the screenshots), and the window's own surface is not
  // made through OpenGL either; a renderer asked for by name
  // (SDL_RENDER_DRIVER) is left to SDL.
  const bool software = SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr && !HasGraphicsDevice();
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            std::max(options.width, MINIMUM_WINDOW_WIDTH),
                            std::max(options.height, MINIMUM_WINDOW_HEIGHT),
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
  if (!window) return Failure{std::string("cannot open the window: ") + SDL_GetError()};
  SDL_SetWindowMinimumSize(window, MINIMUM_WINDOW_WIDTH, MINIMUM_WINDOW_HEIGHT);
  Uint32 flags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!software) renderer = SDL_CreateRenderer(window, -1, flags);
  // Serves both cases: no graphics device was found, or the accelerated renderer could not be
  // made.
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) return Failure{std::string("cannot draw in the window: ") + SDL_GetError()};
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  // Vsync is only a request; what the renderer reports is what counts.
  vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  Log::Message(std::string("Game window open (") + SDL_GetCurrentVideoDriver() + ", " + info.name + " renderer" +
               (vsync ? ", vsync" : "") + (software ? ", no graphics device" : "") + ")");
  return {};
}

Result<void> Frontend::Impl::OpenSurface() {
  // A size of 0 or less becomes one pixel, since a renderer needs a surface with some area.
  surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(options.width, 1), std::max(options.height, 1), 32,
                                           SDL_PIXELFORMAT_ARGB8888);
  if (surface) renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    Failure none{std::string("cannot make the offscreen picture: ") + SDL_GetError()};
    Log::Error("No offscreen picture: " + none.text);
    return none;
  }
  return {};
}

// The clips are there at once, with their lengths; the device opens, and
// makes their samples, on a thread of its own (mixer_audio_device.hpp).
void Frontend::Impl::OpenSound() {
  // Registering the lengths first lets the game look clips up by name right away; playing one
  // finds its samples later among the device's voices of the same name.
  for (const SoundRecipe& recipe : options.sounds) AudioClips::Register(recipe.WithoutSamples());
  // The recipes are copied into the function, so the sound thread does not read `options` while
  // the main thread uses it.
  sound = MixerAudioDevice::OpenInBackground([recipes = options.sounds](std::stop_token stop) {
    std::vector<AudioClip> made;
    for (const SoundRecipe& recipe : recipes) {
      AudioClip clip = recipe.Make(stop);
      // Checked after Make as well, because a clip whose making was told to stop may be
      // incomplete.
      if (stop.stop_requested()) break;
      made.push_back(std::move(clip));
    }
    return made;
  });
  // Installed while still opening, so that music started in the meantime is remembered by the
  // device and not sent to the previous one.
  previousDevice = AudioDevice::Install(sound);
}

// Without a device the one the game had is put back.
void Frontend::Impl::PollSound(bool wait) {
  if (!sound) return;
  // Opening and Open both leave the device installed. Only None gives it up, and from then on the
  // null check above ends each call.
  if ((wait ? sound->Wait() : sound->Poll()) != MixerAudioDevice::State::None) return;
  AudioDevice::Install(previousDevice);
  sound.reset();
}

void Frontend::Impl::InstallHooks() {
  inputHook = runtime.ConnectPhaseHook(Phase::Input, [this] {
    PollSound(false);
    RouteInput();
  });
  renderHook = runtime.ConnectPhaseHook(Phase::Render, [this] {
    // Leaves drewThisFrame false, so RunFrame presents nothing while the window is minimized.
    if (minimized) return;
    Draw();
    drewThisFrame = true;
  });
}

void Frontend::Impl::UpdateLetterbox() {
  // The output is measured in pixels and the window in its own units; on a high-density display an
  // 800 x 600 window can have a 1600 x 1200 output. Fit gets both sizes.
  int dw = 0, dh = 0;
  SDL_GetRendererOutputSize(renderer, &dw, &dh);
  if (window) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    letterbox = Letterbox::Fit(dw, dh, ww, wh);
  } else {
    letterbox = Letterbox::Fit(dw, dh);
  }
  // The game sees the size of the picture without the bars, not the size of the window.
  Screen::SetResolution(letterbox.viewport().w, letterbox.viewport().h);
}

// --- Impl: drawing ---

void Frontend::Impl::Draw() {
  const PixelRect& vp = letterbox.viewport();
  // The bars beside the picture are cleared; the picture itself is filled
  // whole below, so a picture without bars skips a full-size clear.
  int outputW = 0, outputH = 0;
  SDL_GetRendererOutputSize(renderer, &outputW, &outputH);
  if (vp.x != 0 || vp.y != 0 || vp.w != outputW || vp.h != outputH) {
    SDL_RenderSetViewport(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
  }
  SDL_Rect viewport{vp.x, vp.y, vp.w, vp.h};
  // From here on, drawing coordinates start at the picture's corner and not at the window's.
  SDL_RenderSetViewport(renderer, &viewport);
  DrawTarget target = Target();
  // A full-screen ad's opaque backdrop covers the world and the canvases.
  if (!AdOverlay::FullscreenShowing()) {
    frameList.Clear();
    // World and canvases are recorded into frameList first and reach the renderer through the
    // composer, which can reuse earlier results. The overlays further down use `target` and draw
    // directly.
    const DrawTarget recording(renderer, vp.w, vp.h, &frameList);
    if (!world->Draw(recording))
      recording.FillRect(0, 0, static_cast<float>(vp.w), static_cast<float>(vp.h), kNoCameraBackground);
    // Marks where the world's part of the list ends and the canvases' begins, so it has to stay
    // between the two draws.
    frameList.MarkUiStart();
    ui->Draw(recording, ui::CollectElements(), pressed.Get());
    const bool fillsOutput = vp.x == 0 && vp.y == 0 && vp.w == outputW && vp.h == outputH;
    composer->Submit(frameList, vp.w, vp.h, OutputFormat(), fillsOutput);
  }
  // Later calls land on top: the cards cover ads, social screens and the save notice, and the
  // console covers them all.
  ads->Draw(target);
  social->Draw(target);
  NoteCovers();
  saveNotice->Draw(target);
  cards->Draw(target);
  console->Draw(target);
  text->EndFrame();
  // Every 300 drawn frames, about five seconds at 60 a second, the textures of pictures that are
  // gone are let go; looking through the caches each frame would be wasted work.
  if (++framesDrawn % 300 == 0) {
    pictures->Trim();
    sized->Trim();
  }
  sized->EndFrame();
}

Uint32 Frontend::Impl::OutputFormat() const {
  if (surface) return surface->format->format;
  // A software renderer draws into the window's surface.
  SDL_Surface* windowSurface = composer->composes() ? SDL_GetWindowSurface(window) : nullptr;
  return windowSurface ? windowSurface->format->format : SDL_GetWindowPixelFormat(window);
}

Result<void> Frontend::Impl::SaveScreenshot(const std::string& file) {
  // Draws afresh because the contents of the back buffer are not defined after a present.
  Draw();
  const PixelRect& vp = letterbox.viewport();
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, vp.w, vp.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!shot) return Failure{std::string("cannot hold the picture: ") + SDL_GetError()};
  Result<void> result;
  SDL_Rect rect{vp.x, vp.y, vp.w, vp.h};
  // With the viewport reset, the rect counts from the corner of the whole output, so the saved
  // file holds the picture without its bars.
  SDL_RenderSetViewport(renderer, nullptr);
  if (SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) != 0) {
    result = Failure{std::string("cannot read the picture: ") + SDL_GetError()};
  } else {
    result = SavePng(shot, file);
  }
  SDL_FreeSurface(shot);
  return result;
}

void Frontend::Impl::Pace() {
  int fps = Application::targetFrameRate();
  if (fps <= 0) fps = kDefaultFrameRate;
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t period = frequency / static_cast<uint64_t>(fps);
  uint64_t now = SDL_GetPerformanceCounter();
  // Due times follow each other by one period, so small delays do not add up. At a 16 ms period, a
  // frame 5 ms late still counts from its due time, while one 20 ms late restarts the rhythm from
  // now.
  uint64_t due = lastFrameTicks + period;
  // Stretches the wait to at least a tenth of a second, so about ten frames a second at most.
  if (minimized) due = std::max(due, lastFrameTicks + frequency / 10);  // nobody watches: a few frames only
  if (now < due) {
    uint64_t waitMs = (due - now) * 1000 / frequency;
    // SDL_Delay may sleep longer than asked, so it gets one millisecond less and the loop below
    // spins through the rest. A wait of 10 ms sleeps for 9.
    if (waitMs > 1) SDL_Delay(static_cast<Uint32>(waitMs - 1));
    while (SDL_GetPerformanceCounter() < due) {
    }
    // Read again so that `now` is at or past `due`; the unsigned subtraction below would wrap
    // otherwise.
    now = SDL_GetPerformanceCounter();
  }
  // Late frames do not pile up into a burst of catch-up frames.
  lastFrameTicks = now - due > period ? now : due;
}

// --- Frontend ---

Frontend::Frontend(Runtime& runtime, FrontendOptions options)
    : impl_(std::make_unique<Impl>(runtime, std::move(options))) {
  if (impl_->window && impl_->renderer) g_current = this;
}

Frontend::~Frontend() {
  // Another front-end may have become current since, and its entry must stay.
  if (g_current == this) g_current = nullptr;
}

Frontend* Frontend::Current() { return g_current; }

bool Frontend::isOpen() const { return impl_->renderer != nullptr; }
const std::string& Frontend::error() const {
  // The method returns a reference, so the empty text has to outlive the call.
  static const std::string none;
  return impl_->opened ? none : impl_->opened.error();
}
bool Frontend::hasSound() const {
  // Blocks until the background opening has finished, since the answer is not known before.
  impl_->PollSound(true);
  return impl_->sound != nullptr;
}

bool Frontend::RunFrame() {
  if (!isOpen()) return false;
  impl_->PollEvents();
  if (impl_->closed || Application::quitRequested()) return false;
  // Cleared before the frame and set by the render hook, so it tells whether this very frame has a
  // picture to present.
  impl_->drewThisFrame = false;
  impl_->runtime.Frame();
  if (impl_->drewThisFrame) {
    SDL_RenderPresent(impl_->renderer);
    // How long the window took to show the game (bench/startup.sh waits
    // for this line).
    if (!impl_->shown && impl_->window) {
      impl_->shown = true;
      const uint64_t ms = (SDL_GetPerformanceCounter() - impl_->startTicks) * 1000 / SDL_GetPerformanceFrequency();
      Log::Message("First frame shown, " + std::to_string(ms) + " ms after the front-end started");
    }
  }
  impl_->Pace();
  // Asked again because the frame itself may have closed the window or requested to quit.
  return !impl_->closed && !Application::quitRequested();
}

void Frontend::Run(const std::function<bool()>& stop) {
  while (RunFrame()) {
    // Asked after each frame, so at least one frame runs even if `stop` is true from the start.
    if (stop && stop()) break;
  }
}

void Frontend::Draw() {
  if (isOpen()) impl_->Draw();
}

Result<void> Frontend::SaveScreenshot(const std::string& file) {
  if (!isOpen()) return Failure{"no picture to save: " + error()};
  return impl_->SaveScreenshot(file);
}

void Frontend::SetKeys(std::vector<frontend::KeyBinding> keys) { impl_->SetKeys(std::move(keys)); }

// Presses and releases are only queued here, in the order they came; keys, below, are handled at
// once.
void Frontend::MouseDown(Vector2 windowPoint) { impl_->inputs.push_back({Impl::Input::Kind::Down, windowPoint}); }
void Frontend::MouseUp(Vector2 windowPoint) { impl_->inputs.push_back({Impl::Input::Kind::Up, windowPoint}); }
void Frontend::KeyDown(int32_t sdlKeycode, uint16_t sdlModifiers) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  event.keysym.sym = sdlKeycode;
  // The scancode is looked up in the current keyboard layout, so the event carries both codes, as
  // one from a real keyboard does.
  event.keysym.scancode = SDL_GetScancodeFromKey(sdlKeycode);
  event.keysym.mod = sdlModifiers;
  impl_->OnKey(event);
}
void Frontend::ToggleConsole() {
  if (impl_->console) impl_->console->Toggle();
}
void Frontend::Resized() {
  if (isOpen()) impl_->UpdateLetterbox();
}

bool Frontend::consoleVisible() const { return impl_->console && impl_->console->visible(); }

void Frontend::FocusChanged(bool focused) { impl_->FocusChanged(focused); }

bool Frontend::paused() const { return impl_->cards && impl_->cards->paused(); }

bool Frontend::helpShown() const { return impl_->cards && impl_->cards->helpShown(); }
const Letterbox& Frontend::letterbox() const { return impl_->letterbox; }
GameObject* Frontend::pressedControl() const { return impl_->pressed.Get(); }

Frontend::DrawStats Frontend::drawStats() const {
  if (!impl_->composer) return {};
  const FrameComposer::Stats& s = impl_->composer->stats();
  // The values are matched by position, so their order must follow the fields of DrawStats.
  return {s.frames, s.fromCache, s.viewFromCache, s.damageDraws, s.cacheDraws, s.skipped};
}

}  // namespace engine::sdl
