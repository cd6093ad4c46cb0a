#include "app/content/register_content.hpp"

#include "app/content/content.hpp"
#include "app/content/popups.hpp"
#include "app/content/splash_content.hpp"
#include "app/autoplay.hpp"
#include "app/status_line.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/scene.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/standins/ad_mediation_settings.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/attribution.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "platform/standins/social_platform.hpp"
#include "services/tarvel_config.hpp"

namespace app::content {

namespace {

// Runs that are no player's: a bot, fast game time, a play script.
std::string QaRunOf(const AppOptions& o) {
  std::string why;
  for (const auto& [flag, name] : {std::pair{o.fast, "fast"}, std::pair{o.autoplay, "autoplay"},
                                   std::pair{o.script.has_value(), "script"}}) {
    if (!flag) continue;
    if (!why.empty()) why += "+";
    why += name;
  }
  return why;
}


// A root object that survives scene changes, carrying one component.
template <typename T>
void AddPersistent(const char* name) {
  auto* object = engine::GameObject::Create(name);
  engine::GameObject::DontDestroyOnLoad(object);
  object->AddComponent<T>();
}

}  // namespace

void RegisterContent(const ContentOptions& options) {
  RegisterItemModels();
  RegisterPopups();
  RegisterGameScene();
  RegisterSplashScene(options.app.server.value_or(""), QaRunOf(options.app));
  // A window's front-end synthesizes the sounds; other runs play silent clips.
  if (options.app.headless) RegisterSilentSounds();
}

void StartApplication(engine::Runtime& runtime, const ContentOptions& options) {
  // QA settings of the service stand-ins come before anything asks them.
  if (options.app.ads)
    engine::standins::AdMediation::Instance().Configure(engine::standins::AdMediationSettings::Load(*options.app.ads));
  if (options.app.analytics)
    engine::standins::Analytics::Configure(engine::standins::AnalyticsSettings::Load(*options.app.analytics));
  if (options.app.remoteConfig) engine::standins::RemoteConfigService::SetSource(*options.app.remoteConfig);
  if (options.app.attribution)
    engine::standins::Attribution::Configure(engine::standins::AttributionSettings::Load(*options.app.attribution));
  if (options.app.social)
    engine::standins::SocialPlatform::Configure(engine::standins::SocialPlatformSettings::Load(*options.app.social));

  // The build configuration is read before the first scene. A bad line stops
  // the reading there; the error is logged whole and the game starts on the
  // record built from the lines before it.
  engine::Guarded(&Tarvel::TarvelConfig::RuntimeInit);

  if (options.app.headless) AddPersistent<StatusLine>("StatusLine");
  if (options.app.autoplay) AddPersistent<AutoPlayer>("AutoPlayer");

  const char* first = engine::SceneManagement::Exists("Splash") ? "Splash" : GAME_SCENE;
  runtime.LoadSceneImmediately(first);
}

void PlayItselfHeadless() {
  if (!engine::GameObject::Find("StatusLine")) AddPersistent<StatusLine>("StatusLine");
  if (!engine::GameObject::Find("AutoPlayer")) AddPersistent<AutoPlayer>("AutoPlayer");
}

}  // namespace app::content
