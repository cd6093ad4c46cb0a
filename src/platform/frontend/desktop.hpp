// The desktop front-end as the application sees it: a window to play in and
// screenshots. The application brings what is the game's: its keys and its
// sounds (WindowRun). Its code and the SDL libraries it needs live in a module of
// their own (tarvel-lift-desktop.so, built next to the executable) that is
// loaded the first time a window or a screenshot is asked for, so a
// headless run loads none of them. A binary that links the front-end
// itself (its tests) hands it over with Provide instead.
//
// The module is built with the executable, from the same sources, and
// resolves the runtime's functions and objects in the executable (which
// exports them): one runtime, one set of singletons. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/sound_recipe.hpp"
#include "platform/core/result.hpp"
#include "platform/frontend/window_keys.hpp"

namespace engine {
class Runtime;
class RingSink;
}  // namespace engine

namespace engine::frontend {

struct WindowRun {
  std::string title;                   // the window's
  std::shared_ptr<RingSink> console;   // lines of the debug console
  bool consoleButton = false;          // its corner button (dev builds)
  std::vector<KeyBinding> keys;        // the game's keys (window_keys.hpp)
  std::vector<SoundRecipe> sounds;     // the game's sounds, made for the audio device
  std::function<bool()> stop;          // asked after each frame; true ends the play
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // Plays in a window until it is closed, the application asks to quit or
  // `run.stop` says so; a failure says why no window opened.
  virtual Result<void> RunWindow(Runtime& runtime, const WindowRun& run) = 0;
  // The picture of the live window, else of the current state drawn
  // offscreen at the screen's size, as PNG at `file`, or what went wrong.
  virtual Result<void> SaveScreenshot(Runtime& runtime, const std::string& file) = 0;
};

// Bumped whenever Desktop or WindowRun change: a module built from other
// sources refuses to be used.
inline constexpr int DESKTOP_INTERFACE = 2;
// The module's file name and the function it exports.
inline constexpr const char* DESKTOP_MODULE = "tarvel-lift-desktop.so";
inline constexpr const char* DESKTOP_ENTRY = "tarvel_desktop_frontend";
using DesktopEntry = Desktop* (*)(int interfaceVersion);

// The desktop front-end: the provided one, else the module next to the
// executable, loaded on the first call (and kept for the process); or why
// there is none (the same text on every later call).
Result<Desktop*> LoadDesktop();
// A front-end linked into this binary; LoadDesktop then loads no module.
// The first one handed over (at start-up, before any runtime) is kept
// through process resets; a later one lasts until the next reset.
void Provide(Desktop* desktop);

}  // namespace engine::frontend
