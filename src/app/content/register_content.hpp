// The authored content of the application: its scenes and templates, and what
// runs around the frames (status line, bot).
#pragma once

#include "app/command_line.hpp"
#include "platform/core/runtime.hpp"

namespace app::content {

struct ContentOptions {
  const AppOptions& app;
};

// Registers every scene ("Splash", "Game") and template by path.
void RegisterContent(const ContentOptions& options);
// Reads the build configuration and loads the first scene.
void StartApplication(engine::Runtime& runtime, const ContentOptions& options);
// For a run that meant to open a window and could not: the status line and
// the bot join the running game, so that it plays itself where it can be seen.
void PlayItselfHeadless();

}  // namespace app::content
