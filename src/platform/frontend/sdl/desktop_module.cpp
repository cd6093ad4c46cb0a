/*
 * Adapts Frontend to the Desktop interface: each window run, and each screenshot taken with no
 * live front-end, builds its own Frontend on the stack, gone when the call returns.
 */
#include "platform/frontend/sdl/desktop_module.hpp"

#include "platform/core/screen.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"

namespace engine::sdl {

namespace {

class SdlDesktop : public frontend::Desktop {
 public:
  Result<void> RunWindow(Runtime& runtime, const frontend::WindowRun& run) override {
    FrontendOptions options;
    options.title = run.title;
    options.console = run.console;
    options.consoleButton = run.consoleButton;
    options.sounds = run.sounds;
    Frontend window(runtime, options);
    // The constructor returns no result, so a failed opening is picked up here, before keys are
    // set or the loop starts.
    if (!window.isOpen()) return Failure{window.error()};
    window.SetKeys(run.keys);
    window.Run(run.stop);
    return {};
  }

  Result<void> SaveScreenshot(Runtime& runtime, const std::string& file) override {
    // A live front-end takes the shot itself; the windowless one below is built only when
    // Current() gives null.
    if (Frontend* live = Frontend::Current()) return live->SaveScreenshot(file);
    FrontendOptions options;
    options.window = false;
    options.width = Screen::width();
    options.height = Screen::height();
    options.sound = false;
    options.hooks = false;
    Frontend offscreen(runtime, options);
    return offscreen.SaveScreenshot(file);
  }
};

}  // namespace

frontend::Desktop& LinkedDesktop() {
  // Built on the first call and kept, so callers share one object and must not delete it.
  static SdlDesktop desktop;
  return desktop;
}

}  // namespace engine::sdl

// The module's one entry point, found by name with dlsym.
extern "C" __attribute__((visibility("default"))) engine::frontend::Desktop* tarvel_desktop_frontend(
    int interfaceVersion) {
  // A caller built against another interface version gets null, before any virtual call could go
  // through a mismatched class layout.
  if (interfaceVersion != engine::frontend::DESKTOP_INTERFACE) return nullptr;
  return &engine::sdl::LinkedDesktop();
}
