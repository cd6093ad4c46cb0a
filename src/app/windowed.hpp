// The application in a desktop window, and screenshots of the current frame
// with or without one. Called by App (app.cpp). Both go through the desktop
// front-end (platform/frontend/desktop.hpp), loaded only when asked for; a
// build without it (TARVEL_BUILD_SDL=OFF), or a front-end that cannot be
// loaded, opens no window and takes no screenshot: the game plays headless.
#pragma once

#include <string>

#include "platform/core/result.hpp"
#include "platform/core/runtime.hpp"

namespace app {

class App;

// Returned by RunWindowed when no window could be opened; the caller then
// plays headless.
inline constexpr int NO_WINDOW = -1;

// Plays in a window until it is closed, the application asks to quit or the
// --seconds limit passes: the game's keys (game_keys.hpp), the debug console
// (with its corner button in dev builds), the game's sounds (game_sounds.hpp),
// and test ads that the player closes. Returns the exit code (0), or
// NO_WINDOW with one log line.
int RunWindowed(App& app);

// Renders the current frame through SDL's software renderer to a PNG at
// `file` (the window's own picture when one is open), or says what went
// wrong.
engine::Result<void> SaveScreenshot(engine::Runtime& runtime, const std::string& file);

}  // namespace app
