// The keys of the game window. The front-end keeps a few for itself
// (FRONTEND_KEYS: its cards, the console, full screen, quitting); every
// other key is the game's, through the table of KeyBindings the
// application registers with the front-end: a key presses a control or runs
// an action. The keys card (H) and the command line's --help list the
// game's bindings first, then the front-end's own keys.
//
// Escape is the front-end's too while a screen of its own is up (a test ad,
// the social platform's screen): it leaves that screen and reaches nothing
// else. While the Paused or the Keys card is up, any key (bar a lone
// modifier) only puts the card away.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace engine {
class Button;
}  // namespace engine

namespace engine::frontend {

struct KeyBinding {
  // The key as the keyboard names it, in any case: "Space", "S", "Escape",
  // "Return", "F5". A name the front-end does not know is refused with a
  // log line.
  std::string key;
  // What it does, for the keys card and --help.
  std::string does;
  // The control the key presses, looked up at each press (null: nothing to
  // press now), as PointerInput::PressControl presses it...
  std::function<Button*()> control;
  // ...or, without a control, what the key does. Both run in the input
  // phase, through the guard.
  std::function<void()> action;
};

// The front-end's own keys, with what they do.
inline constexpr std::pair<std::string_view, std::string_view> FRONTEND_KEYS[] = {
    {"P", "pause and go on (the game also pauses when the window loses focus)"},
    {"H", "these keys"},
    {"F11", "full screen and back"},
    {"Ctrl+Q", "quit"},
    {"F1 or `", "the debug console"},
    {"F2", "the social platform's screen"},
};

}  // namespace engine::frontend
