// The SDL front-end behind the application's Desktop interface
// (platform/frontend/desktop.hpp). The module tarvel-lift-desktop.so exports
// it as tarvel_desktop_frontend; a binary that links the front-end itself
// hands LinkedDesktop() to frontend::Provide.
#pragma once

#include "platform/frontend/desktop.hpp"

namespace engine::sdl {

frontend::Desktop& LinkedDesktop();

}  // namespace engine::sdl
