// The desktop front-end: a portrait window (or an offscreen software surface
// for screenshots and tests) that draws the runtime's world and screen
// controls, turns mouse and touch into pointer presses and keys into what
// the key table registered with it says (window_keys.hpp), plays the sounds
// registered with it through our mixer on an SDL audio device and shows the
// ad stand-in's test ads and the debug console.
//
// Frame: window events are read and queued; the runtime's frame routes them
// in its input phase (so button listeners run there) and draws in its
// render phase; the picture is then presented and the loop waits for the
// target frame rate. Window focus and minimize become the runtime's focus
// and pause notifications; closing the window asks the application to quit.
//
// Nothing here throws on a missing device: no display, no audio device or
// no font each give one log line and a front-end that does what it can
// (isOpen() false without a window, silent without sound, no text without a
// font). Its two phase hooks are connections it holds: they go with it,
// whether the runtime outlives it or not. Main thread only. This header does
// not include SDL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <vector>

#include "platform/audio/sound_recipe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/math.hpp"
#include "platform/core/result.hpp"
#include "platform/frontend/window_keys.hpp"

namespace engine {
class GameObject;
class Runtime;
}  // namespace engine

namespace engine::sdl {

class Letterbox;

struct FrontendOptions {
  bool window = true;             // false: an offscreen surface drawn by the software renderer
  int width = 405, height = 720;  // window coordinates, or the surface's pixels
  std::string title;              // the window's (the application's name)
  bool vsync = true;
  bool sound = true;              // open the audio device and make `sounds` for it
  // Named sounds: their clips (a length, no samples) are registered at once
  // (AudioClips), and their samples made for the device once it is open.
  std::vector<SoundRecipe> sounds;
  std::shared_ptr<RingSink> console;  // lines of the debug console
  bool consoleButton = false;         // the console's corner button (dev builds)
  // Route input in the runtime's input phase and draw in its render phase.
  // Without it, Draw() is called by hand (one-shot screenshots).
  bool hooks = true;
  // Compose the software renderer's frames (frame_composer.hpp): what a
  // popup's panel hides is not drawn and a popup that does not change comes
  // from a cached picture. false draws every command as recorded, the same
  // pixels at a higher cost (a reference picture for tests).
  bool compose = true;
};

// The smallest window the player can make, in window coordinates: half the
// 720x1280 reference, so the smallest label of the game (20 canvas units)
// is still drawn 10 pixels high.
inline constexpr int MINIMUM_WINDOW_WIDTH = 360;
inline constexpr int MINIMUM_WINDOW_HEIGHT = 640;

class Frontend {
 public:
  Frontend(Runtime& runtime, FrontendOptions options);
  ~Frontend();
  Frontend(const Frontend&) = delete;
  Frontend& operator=(const Frontend&) = delete;

  // The live windowed front-end, if any (the script's screenshot command).
  static Frontend* Current();

  // False when the window or surface could not be made (error() says why).
  bool isOpen() const;
  const std::string& error() const;
  // Waits for the audio device's opening (it runs on a thread of its own).
  bool hasSound() const;

  // Window events, one runtime frame, present, pace. False once the window
  // was closed or the application asked to quit.
  bool RunFrame();
  // Frames until then; `stop` (after each frame) may end the loop earlier.
  void Run(const std::function<bool()>& stop = {});

  // Draws the current state now, without running a frame.
  void Draw();
  // Draws and writes the picture as PNG, or says why it could not.
  Result<void> SaveScreenshot(const std::string& file);

  // The game's keys, replacing those set before: each binding runs in the
  // input phase when its key comes and nothing of the front-end's takes it
  // (window_keys.hpp). A binding whose key has no name the keyboard knows,
  // or is one of the front-end's own, is left out with a log line; of two
  // for one key the first counts.
  void SetKeys(std::vector<frontend::KeyBinding> keys);

  // Input as the window delivers it (points in window coordinates, origin
  // top-left); queued for the next input phase. Tests call these directly.
  void MouseDown(Vector2 windowPoint);
  void MouseUp(Vector2 windowPoint);
  // A key pressed, as SDL names it (SDL_Keycode, SDL_Keymod).
  void KeyDown(int32_t sdlKeycode, uint16_t sdlModifiers = 0);
  void ToggleConsole();
  // The window (or surface) got a new size in window coordinates.
  void Resized();

  bool consoleVisible() const;
  // What the window's focus events do (a lost focus pauses the game).
  void FocusChanged(bool focused);
  bool paused() const;
  bool helpShown() const;
  const Letterbox& letterbox() const;
  // The control the pointer holds down (drawn pressed), or null.
  GameObject* pressedControl() const;

  // How the frames were composed (frame_composer.hpp): frames drawn, those
  // whose popup came from its cached picture, those wholly from the cache
  // (and of those, the ones whose changes beside the popup were drawn into
  // it), the times the cache was drawn whole, and the commands left out
  // under a cover.
  struct DrawStats {
    int64_t frames = 0, fromCache = 0, viewFromCache = 0, damageDraws = 0, cacheDraws = 0, skipped = 0;
  };
  DrawStats drawStats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::sdl
