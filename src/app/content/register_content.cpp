#include "app/content/register_content.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/services/ad_mediation.hpp"
#include "platform/services/ad_mediation_settings.hpp"
#include "platform/services/remote_config_service.hpp"
#include "services/tarvel_config.hpp"

namespace app::content {

void RegisterContent(const ContentOptions& options) {}

void StartApplication(engine::Runtime& runtime, const ContentOptions& options) {
  // QA settings of the service stand-ins come before anything asks them.
  if (options.app.ads)
    engine::services::AdMediation::Instance().Configure(engine::services::AdMediationSettings::Load(*options.app.ads));
  if (options.app.remoteConfig) engine::services::RemoteConfigService::SetSource(*options.app.remoteConfig);

  // The build configuration is read before the first scene. A bad line stops
  // the reading there; the error is logged whole and the game starts on the
  // record built from the lines before it.
  engine::Runtime::Guard(&Tarvel::TarvelConfig::RuntimeInit);

  if (engine::SceneManagement::Exists("Splash")) runtime.LoadSceneImmediately("Splash");
  else engine::Log::Error("No \"Splash\" scene is registered: nothing to play");
}

void AfterFrame(engine::Runtime& runtime) {}

}  // namespace app::content
