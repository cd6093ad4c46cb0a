// The game's keys in the desktop window, registered with the front-end by
// RunWindowed (windowed.cpp): Space, S, B and U press the lift, sell, bag
// and upgrade buttons and L the leaderboard's trophy, each only when
// nothing but a closing popup lies over that button (PointerInput::
// PressControl); Escape leaves the popup on top the way its own control
// does. The buttons are the ones the game screen holds, looked up at each
// press. The front-end keeps its own keys (platform/frontend/window_keys.hpp).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/frontend/window_keys.hpp"

namespace app {

// The game's key table.
std::vector<engine::frontend::KeyBinding> GameKeys();

// Every key of the window with what it does: the game's, then the
// front-end's own (the command line's --help).
std::vector<std::pair<std::string, std::string>> WindowKeys();

// What Escape does: the popup on top that is not closing is left through
// its close control (a click straight to it), an offer whose no-thanks
// control has not come yet closes as that control would. Nothing without
// such a popup.
void CloseTopPopup();

}  // namespace app
