// The "Splash" scene: the SDK's object (which survives scene changes), the
// scene switcher, the splash controller and the loading screen.
#pragma once

#include <string>

namespace app::content {

// `serverAddress`: the game server's socket.io address; empty for the
// client's default (the local development server).
void RegisterSplashScene(const std::string& serverAddress);

}  // namespace app::content
