// The key screens of the game as the front-end draws them, and the keys of
// the window: the whole application (headless, on the manual clock, one per
// process since the game starts up once) from the splash into the game, a
// lift, the bag, the upgrade popup and a test ad, each screenshot checked for
// its named controls drawn where their rects say. Set
// TARVEL_KEEP_SCREENSHOTS to a directory to keep the pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/windowed.hpp"
#include "game/view_current_item.hpp"
#include "platform/core/game_object.hpp"
#include "platform/services/ad_mediation.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "screenshot.hpp"
#include "services/tarvel_config.hpp"
#include "test_paths.hpp"

using namespace engine;
using frontendtest::Rgb;
using frontendtest::Screenshot;

namespace {

class GameScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dataDir = new testsupport::TempDir();
    app::AppOptions options;
    options.headless = true;
    options.fast = true;
    options.dataDir = dataDir->Path().string();
    options.assetsDir = std::string(TARVEL_SOURCE_DIR) + "/assets";
    options.server = "ws://127.0.0.1:9";  // nobody there: the game plays offline
    application = new app::App(options);
    application->loop().RunSeconds(5);  // past the splash
  }
  static void TearDownTestSuite() {
    delete application;
    delete dataDir;
    application = nullptr;
    dataDir = nullptr;
  }

  std::unique_ptr<Screenshot> Shot(const std::string& name) {
    std::filesystem::path dir = dataDir->Path();
    if (const char* keep = std::getenv("TARVEL_KEEP_SCREENSHOTS"); keep && *keep) dir = keep;
    std::filesystem::path file = dir / (name + ".png");
    std::string error = app::SaveScreenshot(application->runtime(), file.string());
    EXPECT_EQ(error, "");
    auto shot = std::make_unique<Screenshot>(file.string());
    EXPECT_TRUE(shot->ok());
    return shot;
  }

  // The control's own colour shows inside its rect, just in from its left
  // edge (clear of a centred caption), and is not the colour just outside.
  static void ExpectDrawnWhereItsRectSays(const Screenshot& shot, const std::string& path) {
    GameObject* object = GameObject::Find(path);
    ASSERT_NE(object, nullptr) << path;
    ASSERT_TRUE(object->activeInHierarchy()) << path;
    auto* image = object->GetComponent<Image>();
    ASSERT_NE(image, nullptr) << path;
    Rect r = object->GetComponent<RectTransform>()->screenRect();
    Vector2 inside{r.x + std::min(8.f, r.width / 4), r.y + r.height / 2};
    Rgb want = Rgb::Of(image->color);
    EXPECT_TRUE(shot.At(inside).Near(want, 8)) << path << " at " << inside.x << "," << inside.y;
    Rgb outside = shot.At({r.x - 4, r.y + r.height / 2});
    if (r.x > 8 && image->color.a >= 1) {
      EXPECT_FALSE(outside.Near(want, 2)) << path << " spills to the left";
    }
  }

  static void TapAndWait(const std::string& path, double seconds = 0.6) {
    ASSERT_TRUE(ui::Tap(path)) << path;
    application->loop().RunSeconds(seconds);
  }

  static inline testsupport::TempDir* dataDir = nullptr;
  static inline app::App* application = nullptr;
};

TEST_F(GameScreens, StartLiftBagUpgradeAndATestAdAreDrawn) {
  auto start = Shot("game-start");
  for (const char* path : {"Canvas/BtnLifting", "Canvas/BtnSell", "Canvas/BtnUpgrade", "Canvas/BtnBag",
                           "Canvas/CoinPanel", "Canvas/ViewCurrentItem", "Canvas/ViewNextItem"})
    ExpectDrawnWhereItsRectSays(*start, path);
  // The character stands in the middle of the world, over its floor.
  Rgb background = start->At({360, 900});
  EXPECT_FALSE(start->At({360, 700}).Near(background, 10));

  TapAndWait("Canvas/BtnLifting", 0.3);
  Shot("game-lifting");

  TapAndWait("Canvas/BtnBag");
  auto bag = Shot("bag-open");
  ExpectDrawnWhereItsRectSays(*bag, "Canvas/PopupCanvas/PopupBag/Body/BtnClose");
  TapAndWait("Canvas/PopupCanvas/PopupBag/Body/BtnClose");
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas/PopupBag"), nullptr);

  TapAndWait("Canvas/BtnUpgrade");
  auto upgrade = Shot("upgrade-open");
  ExpectDrawnWhereItsRectSays(*upgrade, "Canvas/PopupCanvas/PopupUpgrade/Body/BtnClose");
  TapAndWait("Canvas/PopupCanvas/PopupUpgrade/Body/BtnClose");

  auto& ads = services::AdMediation::Instance();
  const std::string unit = Tarvel::TarvelConfig::CONFIG.maxInterstitial;
  ASSERT_TRUE(ads.IsInterstitialReady(unit));
  ads.ShowInterstitial(unit);
  application->loop().RunSeconds(1);
  ASSERT_TRUE(ads.Showing());
  auto ad = Shot("test-ad");
  EXPECT_TRUE(ad->At({20, 640}).Near({0x14, 0x18, 0x20}, 6));
  EXPECT_TRUE(ad->At({360, 640}).Near(Rgb::Of(Color::Hex(0xF2994A)), 6));
}

TEST_F(GameScreens, KeysPressTheGamesButtonsButNotThroughAPopup) {
  sdl::FrontendOptions options;
  options.window = false;
  options.width = 405;
  options.height = 720;
  options.sound = false;
  sdl::Frontend frontend(application->runtime(), options);
  frontend.SetCommandHandler(app::ApplyCommand);
  // Keys do not reach the game under a test ad; let a shown one end.
  for (int i = 0; i < 100 && services::AdMediation::Instance().Showing(); ++i) application->loop().RunSeconds(0.1);
  ASSERT_FALSE(services::AdMediation::Instance().Showing());
  auto run = [&](sdl::Command command, double seconds) {
    frontend.SendCommand(command);
    application->loop().RunSeconds(seconds);
  };
  auto strength = [] { return GameObject::Find("Canvas/StrengthPanel/TextStrength")->GetComponent<Text>()->text; };
  // The lift cycle runs on its own; a tap only counts while it waits.
  auto untilWaiting = [&] {
    for (int i = 0; i < 100 && !ViewCurrentItem::INSTANCE->IsWaiting(); ++i) application->loop().RunSeconds(0.05);
    ASSERT_TRUE(ViewCurrentItem::INSTANCE->IsWaiting());
  };

  run(sdl::Command::Bag, 0.6);
  ASSERT_NE(GameObject::Find("Canvas/PopupCanvas/PopupBag"), nullptr);
  untilWaiting();
  run(sdl::Command::Lift, 0.02);  // the bag lies over the lift button
  EXPECT_TRUE(ViewCurrentItem::INSTANCE->IsWaiting());
  run(sdl::Command::Back, 0.6);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas/PopupBag"), nullptr);

  run(sdl::Command::Upgrade, 0.6);
  EXPECT_NE(GameObject::Find("Canvas/PopupCanvas/PopupUpgrade"), nullptr);
  run(sdl::Command::Back, 0.6);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas/PopupUpgrade"), nullptr);

  untilWaiting();
  run(sdl::Command::Lift, 0.02);
  EXPECT_FALSE(ViewCurrentItem::INSTANCE->IsWaiting());
  application->loop().RunSeconds(1.5);
  ASSERT_NE(strength(), "0");
  run(sdl::Command::Sell, 0.1);
  EXPECT_EQ(strength(), "0");
}

}  // namespace
