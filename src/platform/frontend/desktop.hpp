// The desktop front-end as the application sees it: a window to play in and
// screenshots. Its code and the SDL libraries it needs live in a module of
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

#include "platform/core/result.hpp"

namespace engine {
class Runtime;
class RingSink;
}  // namespace engine

namespace engine::frontend {

// What the keyboard asks of the game (Space, S, B, U, L, Escape). The
// console keys (back-quote, F1) are the front-end's own, and so are Pause
// and Help (its player cards); the others go to the command handler.
enum class Command { Lift, Sell, Bag, Upgrade, Leaderboard, Back, Pause, Help };

struct WindowRun {
  std::shared_ptr<RingSink> console;          // lines of the debug console
  bool consoleButton = false;                 // its corner button (dev builds)
  std::function<void(Command)> onCommand;     // keyboard commands, in the input phase
  std::function<bool()> stop;                 // asked after each frame; true ends the play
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
inline constexpr int DESKTOP_INTERFACE = 1;
// The module's file name and the function it exports.
inline constexpr const char* DESKTOP_MODULE = "tarvel-lift-desktop.so";
inline constexpr const char* DESKTOP_ENTRY = "tarvel_desktop_frontend";
using DesktopEntry = Desktop* (*)(int interfaceVersion);

// The desktop front-end: the provided one, else the module next to the
// executable, loaded on the first call (and kept for the process); or why
// there is none (the same text on every later call).
Result<Desktop*> LoadDesktop();
// A front-end linked into this binary; LoadDesktop then loads no module.
void Provide(Desktop* desktop);

}  // namespace engine::frontend
