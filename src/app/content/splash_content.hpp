// The "Splash" scene: the SDK's object (which survives scene changes), the
// scene switcher, the splash controller and the loading screen.
#pragma once

#include <string>

namespace app::content {

// `serverAddress`: the game server's socket.io address; empty for the
// client's default (the local development server).
// `qaRun`: why the run is QA ("fast+autoplay"), empty for a player's run;
// the game-server client says it in its handshake (query parameter "qa").
void RegisterSplashScene(const std::string& serverAddress, const std::string& qaRun = "");

}  // namespace app::content
