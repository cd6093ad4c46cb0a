#include "app/content/splash_content.hpp"

#include "app/splash_scene.hpp"
#include "framework/tarvel_scene_manager.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_elements.hpp"
#include "telemetry/adjust_logger.hpp"
#include "telemetry/server_logger.hpp"
#include "telemetry/tarvel_logger.hpp"

namespace app::content {

namespace {

std::string g_serverAddress;

void BuildSdkObject() {
  // The fan-out logger takes the ILogger components of its object, in
  // component order, when it is created: attribution, then the game server.
  auto* sdk = engine::GameObject::Create("TarvelSdk");
  sdk->AddComponent<Tarvel::TarvelLogger>();
  sdk->AddComponent<Tarvel::AdjustLogger>();
  auto* server = sdk->AddComponent<Tarvel::ServerLogger>();
  if (!g_serverAddress.empty()) server->serverAddress = g_serverAddress;
}

void BuildLoadingScreen() {
  auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  auto* background = engine::ui::CreateObject("Background", canvas->transform)->AddComponent<engine::Image>();
  background->rectTransform()->StretchToParent();
  background->color = engine::Color::Hex(0x1e88e5);

  auto* title = engine::ui::CreateObject("TextTitle", canvas->transform)->AddComponent<engine::Text>();
  auto* titleRect = title->rectTransform();
  titleRect->SetAnchors({0.5f, 0.6f}, {0.5f, 0.6f});
  titleRect->SetSizeDelta({640, 160});
  title->text = "<b>Tarvel Lift</b>";
  title->fontSize = 88;
  title->color = engine::Color::White();

  auto* loading = engine::ui::CreateObject("TextLoading", canvas->transform)->AddComponent<engine::Text>();
  auto* loadingRect = loading->rectTransform();
  loadingRect->SetAnchors({0.5f, 0.35f}, {0.5f, 0.35f});
  loadingRect->SetSizeDelta({640, 80});
  loading->text = "Loading...";
  loading->fontSize = 40;
  loading->color = engine::Color::Hex(0xe3f2fd);
}

void BuildSplash() {
  BuildSdkObject();
  engine::GameObject::Create("SceneManager")->AddComponent<Tarvel::SceneManager>();
  engine::GameObject::Create("SplashScene")->AddComponent<Tarvel::SplashScene>();
  BuildLoadingScreen();
}

}  // namespace

void RegisterSplashScene(const std::string& serverAddress) {
  g_serverAddress = serverAddress;
  engine::SceneManagement::Register("Splash", BuildSplash);
}

}  // namespace app::content
