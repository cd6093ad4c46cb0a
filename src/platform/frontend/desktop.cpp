/*
 * Finds the one desktop front-end for the application. A provided object wins; otherwise the
 * module is opened, its entry function is looked up by name, and that function hands back the
 * object. The outcome of loading, good or bad, is kept, so a failed load is not tried again.
 */
#include "platform/frontend/desktop.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace engine::frontend {

namespace {

Desktop* g_provided = nullptr;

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
  if (g_provided) return g_provided;
  static const Result<Desktop*> loaded = LoadModule();
  return loaded;
}

void Provide(Desktop* desktop) { g_provided = desktop; }

}  // namespace engine::frontend
