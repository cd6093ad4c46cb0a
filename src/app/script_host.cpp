/*
 * Carries out script commands by driving the application's own loop and objects. The waiting calls
 * and a tap return after their frames have run, while focus, pause, label reads and log lines run
 * none themselves. Paths are looked up afresh in each call that takes one, so no object pointer is
 * kept between commands. A lookup that finds nothing becomes a failure text for the runner to
 * report.
 */
#include "app/script_host.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/app.hpp"
#include "app/windowed.hpp"
#include "platform/core/application.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/world_text.hpp"

namespace app {

void ScriptHostForApp::RunFrames(int count) { app_.loop().RunFrames(count); }

void ScriptHostForApp::RunSeconds(double seconds) { app_.loop().RunSeconds(seconds); }

// The clock is read before each frame, so zero seconds runs none. The sleep lasts a full frame
// length on top of the frame's own work: with a dt of 0.02, one second gives about 50 frames at
// most.
void ScriptHostForApp::Idle(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  const auto frame = std::chrono::duration<double>(app_.options().dt);
  while (std::chrono::steady_clock::now() < end && !engine::Application::quitRequested()) {
    app_.loop().RunFrames(1);
    std::this_thread::sleep_for(frame);
  }
}

// Looks once before running anything, so an object already active costs no frame and a limit of 0
// is a single look. The lookup is repeated after each frame because a frame may have created or
// activated the object.
engine::Result<void> ScriptHostForApp::WaitFor(const std::string& path, double seconds) {
  const double until = engine::Time::unscaledTimeAsDouble() + seconds;
  engine::ui::Lookup found = engine::ui::FindForInput(path);
  while (!found && engine::Time::unscaledTimeAsDouble() < until && !engine::Application::quitRequested()) {
    app_.loop().RunFrames(1);
    found = engine::ui::FindForInput(path);
  }
  if (found) return {};
  char limit[32];
  std::snprintf(limit, sizeof limit, "%g", seconds);
  return engine::Failure{"'" + path + "' was not active within " + limit + " s (" +
                         (found.error.empty() ? "no object" : found.error) + ")"};
}

engine::Result<void> ScriptHostForApp::Tap(const std::string& path) {
  engine::ui::Lookup found = engine::ui::FindForInput(path);
  if (!found) return engine::Failure{found.error.empty() ? "no active object at '" + path + "'" : found.error};
  if (!engine::ui::Tap(found.object)) return engine::Failure{"'" + path + "' cannot be tapped"};
  // The press and release are routed in the next frame's input phase.
  app_.loop().RunFrames(1);
  return {};
}

void ScriptHostForApp::Focus(bool focused) { app_.runtime().SendFocus(focused); }

void ScriptHostForApp::Pause(bool paused) { app_.runtime().SendPause(paused); }

// Reads the found object's own component, Text before WorldText, and fails when it has neither.
engine::Result<std::string> ScriptHostForApp::ReadLabel(const std::string& path) {
  engine::ui::Lookup found = engine::ui::FindForInput(path);
  if (!found) return engine::Failure{found.error.empty() ? "no active object at '" + path + "'" : found.error};
  if (auto* text = found.object->GetComponent<engine::Text>()) return text->text;
  if (auto* text = found.object->GetComponent<engine::WorldText>()) return text->text;
  return engine::Failure{"'" + path + "' has no text label"};
}

engine::Result<void> ScriptHostForApp::Screenshot(const std::string& file) {
  return SaveScreenshot(app_.runtime(), file);
}

void ScriptHostForApp::Log(const std::string& text) { engine::Log::Message(text); }

}  // namespace app
