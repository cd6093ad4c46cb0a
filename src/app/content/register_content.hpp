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
// Called after every frame of a free (not scripted) run.
void AfterFrame(engine::Runtime& runtime);

}  // namespace app::content
