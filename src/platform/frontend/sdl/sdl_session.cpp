#include "platform/frontend/sdl/system_noise.hpp"
#include "platform/frontend/sdl/sdl_session.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/log.hpp"

namespace engine::sdl {

bool IsWindowlessDriver(const char* name) {
  return name && (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0 ||
                  std::strcmp(name, "evdev") == 0);
}

SdlSession::SdlSession(Needs needs) {
  // Leave the process's signal handlers to the application (quit on SIGINT).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietSystemLibraries();
  events_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  if (needs == Needs::Window) {
    // Without a display the front-end's error() says so; its caller logs it.
    // SDL falls back to a driver without windows when there is no display;
    // a window there would be one that nobody sees.
    video_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (video_ && IsWindowlessDriver(SDL_GetCurrentVideoDriver())) {
      SDL_SetError("only the '%s' video driver, which shows no window", SDL_GetCurrentVideoDriver());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      video_ = false;
    }
  }
  fonts_ = TTF_Init() == 0;
  if (!fonts_) Log::Error(std::string("Text cannot be drawn, SDL_ttf did not start: ") + TTF_GetError());
}

SdlSession::~SdlSession() {
  if (fonts_) TTF_Quit();
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (events_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool HasGraphicsDevice() {
  std::error_code ec;
  if (std::filesystem::directory_iterator nodes("/dev/dri", ec); !ec && nodes != std::filesystem::directory_iterator())
    return true;
  return std::filesystem::exists("/dev/nvidia0", ec);
}

bool HasDisplay() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietSystemLibraries();
  if (IsWindowlessDriver(SDL_getenv("SDL_VIDEODRIVER"))) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  bool has = !IsWindowlessDriver(SDL_GetCurrentVideoDriver()) && SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return has;
}

}  // namespace engine::sdl
