#include "app/content/register_content.hpp"

#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"

namespace app::content {

void RegisterContent(const ContentOptions& options) {}

void StartApplication(engine::Runtime& runtime, const ContentOptions& options) {
  if (engine::SceneManagement::Exists("Splash")) runtime.LoadSceneImmediately("Splash");
  else engine::Log::Error("No \"Splash\" scene is registered: nothing to play");
}

void AfterFrame(engine::Runtime& runtime) {}

}  // namespace app::content
