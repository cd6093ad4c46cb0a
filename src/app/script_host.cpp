#include "app/script_host.hpp"

#include "app/app.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace app {

void ScriptHostForApp::RunFrames(int count) { app_.loop().RunFrames(count); }

void ScriptHostForApp::RunSeconds(double seconds) { app_.loop().RunSeconds(seconds); }

std::string ScriptHostForApp::Tap(const std::string& path) {
  engine::GameObject* target = engine::GameObject::Find(path);
  if (!target) return "no active object at '" + path + "'";
  return "tapping needs the screen controls";
}

void ScriptHostForApp::Focus(bool focused) { app_.runtime().SendFocus(focused); }

void ScriptHostForApp::Pause(bool paused) { app_.runtime().SendPause(paused); }

std::optional<std::string> ScriptHostForApp::ReadLabel(const std::string& path, std::string& error) {
  error = "reading labels needs the screen controls";
  return std::nullopt;
}

std::string ScriptHostForApp::Screenshot(const std::string& file) { return "screenshots need the SDL front-end"; }

void ScriptHostForApp::Log(const std::string& text) { engine::Log::Message(text); }

}  // namespace app
