// This binary links the desktop front-end: the app's windows and screenshots
// use it instead of loading the module.
#include "platform/frontend/desktop.hpp"
#include "platform/frontend/sdl/desktop_module.hpp"

namespace {

const bool kProvided = [] {
  engine::frontend::Provide(&engine::sdl::LinkedDesktop());
  return true;
}();

}  // namespace
