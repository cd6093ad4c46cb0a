#include "platform/frontend/sdl/system_noise.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/core/log.hpp"

namespace engine::sdl {

namespace {

// The sound library's error handler type (alsa/error.h), without its header.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using AlsaSetHandler = int (*)(AlsaErrorHandler);

void DropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  // Loaded here first, the library stays loaded (never closed), and SDL's
  // own later load of it finds the handler in place.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_GLOBAL);
  if (!alsa) return;  // no ALSA, no ALSA lines
  if (auto set = reinterpret_cast<AlsaSetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&DropAlsaMessage);
}

bool IsPrivateDirectory(const char* path) {
  struct stat st {};
  return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

void EnsureRuntimeDirectory() {
  if (IsPrivateDirectory(std::getenv("XDG_RUNTIME_DIR"))) return;
  const std::string dir = "/tmp/tarvel-runtime-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);  // may exist from an earlier run
  if (!IsPrivateDirectory(dir.c_str())) return;
  chmod(dir.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  Log::Message("XDG_RUNTIME_DIR is not set (or not ours); using " + dir + " for this run");
}

}  // namespace

void QuietSystemLibraries() {
  static const bool done = [] {
    EnsureRuntimeDirectory();
    SilenceAlsa();
    return true;
  }();
  (void)done;
}

}  // namespace engine::sdl
