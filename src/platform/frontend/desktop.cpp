#include "platform/frontend/desktop.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "platform/core/process_state.hpp"

namespace engine::frontend {

namespace {

// The front-end handed over with Provide. Made by the first call, whose
// front-end a process reset goes back to: a binary that links one hands it
// over at start-up, and it stays through every reset.
ProcessLocal<Desktop*>& Provided(Desktop* first = nullptr) {
  static ProcessLocal<Desktop*> provided{first};
  return provided;
}

Result<Desktop*> LoadModule() {
#ifndef TARVEL_DESKTOP_MODULE_BUILT
  return Failure{"built without the desktop front-end (TARVEL_BUILD_SDL=OFF)"};
#else
  std::error_code ec;
  // The link names the running binary itself, so the module is found whatever the working
  // directory is.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Failure{"cannot find the desktop front-end: where this program is is unknown (" + ec.message() + ")"};
  const std::string path = (exe.parent_path() / DESKTOP_MODULE).string();
  // Never unloaded: the runtime keeps hooks and objects made by its code.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    return Failure{"cannot load the desktop front-end " + path + ": " + (why ? why : "unknown error")};
  }
  auto entry = reinterpret_cast<DesktopEntry>(dlsym(module, DESKTOP_ENTRY));
  if (!entry) return Failure{"the desktop front-end " + path + " has no " + DESKTOP_ENTRY};
  // A null answer means the module did not accept this interface number.
  Desktop* desktop = entry(DESKTOP_INTERFACE);
  if (!desktop) return Failure{"the desktop front-end " + path + " was built from other sources than this program"};
  return desktop;
#endif
}

}  // namespace

Result<Desktop*> LoadDesktop() {
  if (Desktop* provided = Provided()) return provided;
  static const Result<Desktop*> loaded = LoadModule();
  return loaded;
}

void Provide(Desktop* desktop) { Provided(desktop) = desktop; }

}  // namespace engine::frontend
