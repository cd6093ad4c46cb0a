// The game in its window (app/windowed.cpp) through the front-end: the whole
// application (headless, on the manual clock, one per test) past the splash
// with an offscreen front-end, the game's key table (app/game_keys.hpp)
// registered with it as the window registers it.
// Escape closes the popup on top and a key right after it is not lost; the
// test ad's close control keeps clear of the game's buttons; the labels stay
// at least 10 pixels high in the smallest window. Set TARVEL_KEEP_SCREENSHOTS
// to a directory to keep the pictures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/game_keys.hpp"
#include "game/game_controller.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_x2_speed.hpp"
#include "game/view_leaderboard.hpp"
#include "harness.hpp"
#include "param_names.hpp"
#include "platform/core/game_object.hpp"
#include "platform/frontend/sdl/ad_overlay.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/letterbox.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_elements.hpp"
#include "screenshot.hpp"
#include "services/tarvel_config.hpp"
#include "test_paths.hpp"

using namespace engine;
using frontendtest::Rgb;
using frontendtest::Screenshot;

namespace {

using testsupport::PrintTo;

class GameWindow {
 public:
  explicit GameWindow(int width = 720, int height = 1280) {
    app::AppOptions options;
    options.headless = true;
    options.fast = true;
    options.dataDir = dataDir.Path().string();
    options.assetsDir = std::string(TARVEL_SOURCE_DIR) + "/assets";
    options.server = "ws://127.0.0.1:9";  // nobody there: the game plays offline
    application = std::make_unique<app::App>(options);
    application->loop().RunSeconds(5);  // past the splash
    sdl::FrontendOptions window;
    window.window = false;
    window.width = width;
    window.height = height;
    window.sound = false;
    frontend = std::make_unique<sdl::Frontend>(application->runtime(), window);
    frontend->SetKeys(app::GameKeys());
  }
  ~GameWindow() {
    frontend.reset();
    application.reset();
    standins::AdMediation::Instance().Reset();
  }

  void Run(double seconds) { application->loop().RunSeconds(seconds); }
  void Key(SDL_Keycode key) { frontend->KeyDown(key); }

  std::unique_ptr<Screenshot> Shot(const std::string& name) {
    std::filesystem::path dir = dataDir.Path();
    if (const char* keep = std::getenv("TARVEL_KEEP_SCREENSHOTS"); keep && *keep) dir = keep;
    const std::filesystem::path file = dir / (name + ".png");
    if (auto saved = frontend->SaveScreenshot(file.string()); !saved) ADD_FAILURE() << saved.error();
    return std::make_unique<Screenshot>(file.string());
  }

  testsupport::TempDir dataDir;
  std::unique_ptr<app::App> application;
  std::unique_ptr<sdl::Frontend> frontend;
};

constexpr const char* POPUPS = "Canvas/PopupCanvas/";

struct TopPopup {
  const char* name;
  std::function<void(GameWindow&)> open;
  const char* popup;
  SDL_Keycode next;  // the key pressed right after Escape
  const char* nextPopup;
};
class EscapeOnAPopup : public ::testing::TestWithParam<TopPopup> {};

}  // namespace

// Escape comes while the popup still grows (inside the quarter second in
// which it takes no press) and the next key in the same frame: the popup
// closes, and the next key opens its own popup once it is gone from over
// the button.
TEST_P(EscapeOnAPopup, ClosesItAndTheKeyRightAfterIsNotLost) {
  GameWindow w;
  GetParam().open(w);
  w.Run(0.05);
  const std::string popup = std::string(POPUPS) + GetParam().popup;
  ASSERT_NE(GameObject::Find(popup), nullptr) << popup;

  w.Key(SDLK_ESCAPE);
  w.Key(GetParam().next);
  w.Run(0.6);
  EXPECT_EQ(GameObject::Find(popup), nullptr) << "Escape left it open";
  const std::string next = std::string(POPUPS) + GetParam().nextPopup;
  EXPECT_NE(GameObject::Find(next), nullptr) << "the key after Escape was lost";

  w.Key(SDLK_ESCAPE);
  w.Run(0.6);
  EXPECT_EQ(GameObject::Find(next), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Popups, EscapeOnAPopup,
    ::testing::Values(
        TopPopup{"Bag", [](GameWindow& w) { w.Key(SDLK_b); }, "PopupBag", SDLK_u,
                 "PopupUpgrade"},
        TopPopup{"Upgrade", [](GameWindow& w) { w.Key(SDLK_u); }, "PopupUpgrade", SDLK_b,
                 "PopupBag"},
        TopPopup{"Leaderboard", [](GameWindow& w) { w.Key(SDLK_l); }, "PopupLeaderboard",
                 SDLK_b, "PopupBag"},
        TopPopup{"Settings", [](GameWindow&) { ASSERT_TRUE(ui::Tap("Canvas/BtnSetting")); }, "PopupSetting",
                 SDLK_b, "PopupBag"},
        TopPopup{"AnOfferBeforeItsNoThanks", [](GameWindow&) { PopupX2Speed::INSTANCE()->Show({}); },
                 "PopupX2Speed", SDLK_u, "PopupUpgrade"}),
    testsupport::CaseName());

namespace {

struct GameKey {
  const char* name;
  SDL_Keycode key;
  const char* button;  // the one it clicks, of those below
};
class AGameKey : public ::testing::TestWithParam<GameKey> {};

// The game screen's buttons that keys press, by the names the test gives
// them: the controller's and the trophy.
std::vector<std::pair<std::string, Button*>> KeyedButtons() {
  GameController* game = GameController::INSTANCE.Get();
  auto* view = GameObject::FindObjectOfType<ViewLeaderboard>();
  if (!game || !view) return {};
  return {{"lift", game->btnLifting.Get()}, {"sell", game->btnSell.Get()}, {"bag", game->btnBag.Get()},
          {"upgrade", game->btnUpgrade.Get()}, {"trophy", view->btnLeaderboard.Get()}};
}

}  // namespace

// Each of the game's keys clicks its own button once, through the key table
// the game registers with the front-end, and no other button.
TEST_P(AGameKey, ClicksItsButtonThroughTheGamesTable) {
  GameWindow w;
  for (int i = 0; i < 100 && standins::AdMediation::Instance().Showing(); ++i) w.Run(0.1);
  const auto buttons = KeyedButtons();
  ASSERT_EQ(buttons.size(), 5u);
  std::map<std::string, int> clicks;
  for (const auto& [name, button] : buttons) {
    ASSERT_NE(button, nullptr) << name;
    button->onClick.AddListener([&clicks, name = name] { ++clicks[name]; });
  }
  w.Key(GetParam().key);
  w.Run(0.02);
  EXPECT_EQ(clicks, (std::map<std::string, int>{{GetParam().button, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Keys, AGameKey,
                         ::testing::Values(GameKey{"Space", SDLK_SPACE, "lift"}, GameKey{"S", SDLK_s, "sell"},
                                           GameKey{"B", SDLK_b, "bag"}, GameKey{"U", SDLK_u, "upgrade"},
                                           GameKey{"L", SDLK_l, "trophy"}),
                         testsupport::CaseName());

namespace {

// Everything on screen a press would act on: the boxes of the interactable
// controls, covered or not.
std::vector<std::pair<std::string, Rect>> GameButtons() {
  std::vector<std::pair<std::string, Rect>> boxes;
  for (const UIElement& element : ui::CollectElements()) {
    auto* control = element.object->GetComponent<Selectable>();
    if (!control || !control->IsActiveAndEnabled() || !control->IsInteractable()) continue;
    boxes.emplace_back(ui::PathOf(element.object), element.object->GetComponent<RectTransform>()->screenRect());
  }
  return boxes;
}

void ShowTestInterstitial() {
  standins::AdMediation::Instance().ShowInterstitial(Tarvel::TarvelConfig::CONFIG.maxInterstitial);
}

struct UnderTheAd {
  const char* name;
  std::function<void(GameWindow&)> showAd;  // over what it comes
};
class TheAdsCloseControl : public ::testing::TestWithParam<UnderTheAd> {};

}  // namespace

// The close control lies on no game button, with room around it, whatever
// the ad came over (covered buttons count: an offer closes after its ad):
// a tap that comes late, after the ad closed, lands on nothing. The
// pictures show the ad and the screen it leaves.
TEST_P(TheAdsCloseControl, KeepsClearOfEveryGameButton) {
  GameWindow w;
  GetParam().showAd(w);
  w.Run(1);
  auto& ads = standins::AdMediation::Instance();
  ASSERT_TRUE(ads.Showing());
  ASSERT_TRUE(ads.Showing()->canClose);

  const sdl::ScreenRect close = sdl::AdOverlay::CloseControl(sdl::DrawTarget(nullptr, 720, 1280));
  const auto buttons = GameButtons();
  ASSERT_GT(buttons.size(), 5u);
  constexpr float ROOM = 16;
  for (const auto& [path, box] : buttons) {
    const bool apart = close.x + close.w + ROOM <= box.x || box.x + box.width + ROOM <= close.x ||
                       close.y + close.h + ROOM <= box.y || box.y + box.height + ROOM <= close.y;
    EXPECT_TRUE(apart) << "the close control at " << close.x << "," << close.y << " lies on " << path;
  }
  const std::string name = std::string("ad-close-over-") + GetParam().name;
  auto shot = w.Shot(name);
  const Vector2 centre{close.x + close.w / 2, close.y + close.h / 2};
  EXPECT_GT(shot->CountNear(centre.x - 30, centre.y - 30, 60, 60, {255, 255, 255}, 10), 500) << "no close control";

  // The player taps it, and taps again where it was: nothing happens.
  auto tap = [&] {
    w.frontend->MouseDown(w.frontend->letterbox().ScreenToWindow(centre));
    w.frontend->MouseUp(w.frontend->letterbox().ScreenToWindow(centre));
  };
  tap();
  w.Run(0.6);
  ASSERT_FALSE(ads.Showing());
  const size_t popups = GameObject::Find("Canvas/PopupCanvas")->transform->children().size();
  w.Shot(name + "-after");
  tap();
  w.Run(0.6);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas")->transform->children().size(), popups)
      << "the late tap opened something";
  EXPECT_FALSE(ads.Showing());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TheAdsCloseControl,
    ::testing::Values(UnderTheAd{"TheGame", [](GameWindow&) { ShowTestInterstitial(); }},
                      UnderTheAd{"AnOffer",
                                 [](GameWindow& w) {
                                   PopupX2Speed::INSTANCE()->Show({});
                                   w.Run(0.6);
                                   ASSERT_TRUE(ui::Tap("Canvas/PopupCanvas/PopupX2Speed/Body/BtnAccept"));
                                 }},
                      UnderTheAd{"TheBag",
                                 [](GameWindow& w) {
                                   ASSERT_TRUE(ui::Tap("Canvas/BtnBag"));
                                   w.Run(0.6);
                                   ShowTestInterstitial();
                                 }}),
    testsupport::CaseName());

// In the smallest window the player can make, every label of the game's
// screen and of its popups is drawn at least 10 pixels high.
TEST(GameWindowSize, TheSmallestWindowKeepsEveryLabelAtLeastTenPixelsHigh) {
  GameWindow w(sdl::MINIMUM_WINDOW_WIDTH, sdl::MINIMUM_WINDOW_HEIGHT);
  auto smallest = [](const std::string& where) {
    GameObject* root = GameObject::Find("Canvas");
    auto* canvas = root->GetComponent<Canvas>();
    int checked = 0;
    for (Text* label : root->GetComponentsInChildren<Text>()) {
      if (!label->gameObject->activeInHierarchy() || label->text.empty()) continue;
      ++checked;
      const long px = std::lround(static_cast<float>(label->fontSize) * canvas->scaleFactor());
      EXPECT_GE(px, 10) << where << ": " << ui::PathOf(label->gameObject) << " '" << label->text << "'";
    }
    EXPECT_GT(checked, 5) << where;
  };
  smallest("the game");
  w.Shot("smallest-window");
  const std::vector<std::pair<std::string, std::function<void()>>> popups{
      {"PopupBag", [] { ASSERT_TRUE(ui::Tap("Canvas/BtnBag")); }},
      {"PopupUpgrade", [] { ASSERT_TRUE(ui::Tap("Canvas/BtnUpgrade")); }},
      {"PopupSetting", [] { ASSERT_TRUE(ui::Tap("Canvas/BtnSetting")); }},
      {"PopupLeaderboard", [] { ASSERT_TRUE(ui::Tap("Canvas/BtnLeaderboard")); }},
      {"PopupX2Speed", [] { PopupX2Speed::INSTANCE()->Show({}); }},
      {"PopupAutoClick", [] { PopupAutoClick::INSTANCE()->Show({}); }},
  };
  for (const auto& [name, open] : popups) {
    open();
    w.Run(0.6);
    ASSERT_NE(GameObject::Find(std::string(POPUPS) + name), nullptr) << name;
    smallest(name);
    w.Key(SDLK_ESCAPE);
    w.Run(0.6);
    ASSERT_EQ(GameObject::Find(std::string(POPUPS) + name), nullptr) << name << " stayed open";
  }
}

// A real window (where there is a display) cannot be made smaller than that.
TEST(GameWindowSize, AWindowAskedSmallerOpensAtTheSmallestSize) {
  testsupport::Harness h;
  sdl::FrontendOptions options;
  options.width = 300;
  options.height = 900;
  options.sound = false;
  sdl::Frontend frontend(h.runtime(), options);
  if (!frontend.isOpen()) GTEST_SKIP() << "no display: " << frontend.error();
  frontend.RunFrame();
  SDL_Window* window = SDL_GetWindowFromID(1);
  for (Uint32 id = 1; !window && id < 16; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  int w = 0, h2 = 0, minW = 0, minH = 0;
  SDL_GetWindowSize(window, &w, &h2);
  SDL_GetWindowMinimumSize(window, &minW, &minH);
  EXPECT_EQ(minW, sdl::MINIMUM_WINDOW_WIDTH);
  EXPECT_EQ(minH, sdl::MINIMUM_WINDOW_HEIGHT);
  EXPECT_GE(w, sdl::MINIMUM_WINDOW_WIDTH);
  EXPECT_GE(h2, 900);
}
