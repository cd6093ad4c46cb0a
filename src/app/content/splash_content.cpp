#include "app/content/splash_content.hpp"

#include "app/app.hpp"
#include "app/content/panels.hpp"
#include "app/splash_scene.hpp"
#include "framework/tarvel_scene_manager.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/scene.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_elements.hpp"
#include "platform/core/application.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/process_state.hpp"
#include "telemetry/sdk_start.hpp"

namespace app::content {

namespace {

engine::ProcessLocal<std::string> g_serverAddress;
// Why this run is QA ("fast+autoplay"), empty for a player's. A QA run says
// so in its handshake, so the messages keep their shapes and the studio's
// figures can leave it out.
engine::ProcessLocal<std::string> g_qaRun;

// The loading bar follows the splash controller's progress.
class LoadingBar : public engine::Behaviour {
 public:
  engine::Ref<engine::Image> fill;
  engine::Ref<engine::Text> label;
  engine::Ref<Tarvel::SplashScene> splash;

  void Update() override {
    const Tarvel::SplashScene* scene = splash.Get();
    if (!scene) return;
    const float progress = scene->Progress();
    if (engine::Image* bar = fill.Get()) bar->SetFillAmount(progress);
    if (engine::Text* text = label.Get())
      text->text = "Loading " + std::to_string(static_cast<int>(progress * 100 + 0.5f)) + "%";
  }
};

engine::Image* Rect(const std::string& name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 size,
                    engine::Color color) {
  auto* image = engine::ui::CreateObject(name, parent)->AddComponent<engine::Image>();
  auto* rect = image->rectTransform();
  rect->SetAnchors(anchor, anchor);
  rect->SetSizeDelta(size);
  image->color = color;
  image->raycastTarget = false;
  return image;
}

engine::Text* Words(const std::string& name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 size,
                    const std::string& text, int fontSize, engine::Color color) {
  auto* label = engine::ui::CreateObject(name, parent)->AddComponent<engine::Text>();
  auto* rect = label->rectTransform();
  rect->SetAnchors(anchor, anchor);
  rect->SetSizeDelta(size);
  label->text = text;
  label->fontSize = fontSize;
  label->color = color;
  label->raycastTarget = false;
  return label;
}

// The game's title over a picture of the first heavy item, and a bar that
// fills as the start-up and the loading time go by.
void BuildLoadingScreen(Tarvel::SplashScene* splash) {
  auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  engine::Transform* root = canvas->transform;
  auto* background = engine::ui::CreateObject("Background", root)->AddComponent<engine::Image>();
  background->rectTransform()->StretchToParent();
  background->color = engine::Color::Hex(0x1F2A3C);

  engine::Text* title = Words("TextTitle", root, {0.5f, 0.78f}, {660, 160}, "Tarvel Lift", 96,
                              engine::Color::Hex(0xFFD23F));
  title->bold = true;
  Words("TextTagline", root, {0.5f, 0.7f}, {640, 60}, "Lift. Grow. Lift heavier.", 34, engine::Color::Hex(0xAFBACB));

  engine::Image* picture = Rect("Picture", root, {0.5f, 0.46f}, {320, 320}, engine::Color::White());
  if (const char* path = kit::ShippedPicture("Icons/barbell")) picture->SetSpriteByPath(path);
  else picture->gameObject->SetActive(false);

  engine::Image* track = Rect("BarTrack", root, {0.5f, 0.22f}, {520, 36}, engine::Color::Hex(0x0E1522));
  if (const char* pill = kit::ShippedPicture("Pictures/pill")) track->SetSpriteByPath(pill);
  engine::Image* fill = Rect("ImgProgress", track->transform, {0.5f, 0.5f}, {500, 20}, engine::Color::Hex(0x2EAD5B));
  fill->type = engine::ImageType::Filled;
  fill->fillMethod = engine::FillMethod::Horizontal;
  fill->SetFillAmount(0);
  engine::Text* loading =
      Words("TextLoading", root, {0.5f, 0.17f}, {640, 60}, "Loading 0%", 32, engine::Color::Hex(0xE3F2FD));

  auto* bar = canvas->gameObject->AddComponent<LoadingBar>();
  bar->fill = fill;
  bar->label = loading;
  bar->splash = splash;
}

// The game's own values: its folders as the application set them up (the
// command line's, or its defaults), the build's identity, and the two
// things the application does itself before the first scene: it holds the
// folder (the lock and the store, refusing a start with its own exit code)
// and has read the build configuration.
Tarvel::SdkOptions GameSdkOptions() {
  Tarvel::SdkOptions o;
  o.packageId = engine::Application::identifier();
  o.version = engine::Application::version();
  o.dataFolderName = "tarvel-lift";
  o.lockFileName = app::App::kLockFileName;
  o.dataDirectory = engine::Paths::DataDirectory();
  o.windowTitle = app::App::kWindowTitle;
  o.assetsDirectory = engine::Paths::AssetsDirectory();
  o.serverAddress = g_serverAddress;
  o.qaRun = g_qaRun;
  o.readServiceConfiguration = false;
  o.ownsDataFolder = false;
  return o;
}

void BuildSplash() {
  engine::GameObject::Create("SceneManager")->AddComponent<Tarvel::SceneManager>();
  auto* splash = engine::GameObject::Create("SplashScene")->AddComponent<Tarvel::SplashScene>();
  splash->sdkOptions = GameSdkOptions();
  BuildLoadingScreen(splash);
}

}  // namespace

void RegisterSplashScene(const std::string& serverAddress, const std::string& qaRun) {
  g_serverAddress = serverAddress;
  g_qaRun = qaRun;
  engine::SceneManagement::Register("Splash", BuildSplash);
}

}  // namespace app::content
