// The screen a window shows instead of the splash when the game cannot
// start (a damaged or missing game asset): what is wrong, in plain words.
#pragma once

#include <string>

#include "platform/core/runtime.hpp"

namespace app::content {

inline constexpr const char* kStartupErrorScene = "StartupError";

// Registers the scene and loads it in place of the first scene.
void ShowStartupError(engine::Runtime& runtime, const std::string& problem);

}  // namespace app::content
