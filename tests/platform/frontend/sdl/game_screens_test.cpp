// The key screens of the game as the front-end draws them, and the keys of
// the window: the whole application (headless, on the manual clock, one per
// test) from the splash into the game, a
// lift, the bag, the upgrade popup and a test ad, each screenshot checked for
// its named controls drawn where their rects say. Set
// TARVEL_KEEP_SCREENSHOTS to a directory to keep the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/windowed.hpp"
#include "game/view_current_item.hpp"
#include "platform/core/game_object.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/world_text.hpp"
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
  void SetUp() override {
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
  void TearDown() override {
    delete application;
    // A test ad left up by a test here would take the presses of later tests.
    standins::AdMediation::Instance().Reset();
    delete dataDir;
    application = nullptr;
    dataDir = nullptr;
  }

  std::unique_ptr<Screenshot> Shot(const std::string& name) {
    std::filesystem::path dir = dataDir->Path();
    if (const char* keep = std::getenv("TARVEL_KEEP_SCREENSHOTS"); keep && *keep) dir = keep;
    std::filesystem::path file = dir / (name + ".png");
    auto saved = app::SaveScreenshot(application->runtime(), file.string());
    EXPECT_TRUE(saved) << saved.error();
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

  // Pixels (top-down rows) that differ between two shots of the same size.
  static std::vector<bool> Differs(const Screenshot& a, const Screenshot& b) {
    std::vector<bool> out(static_cast<size_t>(a.width() * a.height()));
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) out[y * a.width() + x] = !a.AtPixel(x, y).Near(b.AtPixel(x, y), 2);
    return out;
  }
  // Differing pixels inside a rect of screen points (origin lower-left).
  static int DiffersIn(const std::vector<bool>& diff, const Screenshot& shot, Rect r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.y)); y < std::min(shot.height(), static_cast<int>(r.y + r.height)); ++y)
      for (int x = std::max(0, static_cast<int>(r.x)); x < std::min(shot.width(), static_cast<int>(r.x + r.width)); ++x)
        n += diff[(shot.height() - 1 - y) * shot.width() + x] ? 1 : 0;
    return n;
  }
  // The drawn text of every label of the game screen (the floating gains
  // and the popups aside): the box of the pixels in the label's colour
  // inside its rect (the box of the height label over the character's head),
  // read from a shot without the gains and the hint.
  static Rect GlyphBox(const Screenshot& shot, Rect r, Rgb colour) {
    float x0 = r.x + r.width, x1 = r.x, y0 = r.y + r.height, y1 = r.y;
    for (float y = r.y; y < r.y + r.height; ++y)
      for (float x = r.x; x < r.x + r.width; ++x)
        if (shot.At({x, y}).Near(colour, 24))
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x0 > x1) return {};
    return {x0 - 3, y0 - 3, x1 - x0 + 7, y1 - y0 + 7};
  }
  static std::vector<std::pair<std::string, Rect>> LabelBoxes(const Screenshot& bare) {
    std::vector<std::pair<std::string, Rect>> boxes;
    GameObject* canvas = GameObject::Find("Canvas");
    for (Text* label : canvas->GetComponentsInChildren<Text>()) {
      if (!label->gameObject->activeInHierarchy() || label->text.empty()) continue;
      if (label->transform->IsChildOf(GameObject::Find("Canvas/TextFxStrength")->transform) ||
          label->transform->IsChildOf(GameObject::Find("Canvas/PopupCanvas")->transform))
        continue;
      const Rect rect = label->gameObject->GetComponent<RectTransform>()->screenRect();
      boxes.emplace_back(label->transform->parent()->gameObject->name + "/" + label->gameObject->name + " '" +
                             label->text + "'",
                         GlyphBox(bare, rect, Rgb::Of(label->color)));
    }
    auto* height = GameObject::Find("Character/TextHeight")->GetComponent<WorldText>();
    const Vector3 foot = height->transform->position();
    const Vector3 at = Camera::main()->WorldToScreenPoint(foot);
    const Vector3 top = Camera::main()->WorldToScreenPoint(foot + Vector3{0, height->worldLineHeight(), 0});
    const float line = top.y - at.y;
    boxes.emplace_back("TextHeight", GlyphBox(bare, Rect{at.x - 2 * line, at.y - line / 2, 4 * line, 2 * line},
                                              Rgb::Of(height->color)));
    return boxes;
  }

  // Lets a test ad that an earlier test showed run out.
  static void UntilNoAd() {
    for (int i = 0; i < 100 && standins::AdMediation::Instance().Showing(); ++i) application->loop().RunSeconds(0.1);
    ASSERT_FALSE(standins::AdMediation::Instance().Showing());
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

  auto& ads = standins::AdMediation::Instance();
  const std::string unit = Tarvel::TarvelConfig::CONFIG.maxInterstitial;
  ASSERT_TRUE(ads.IsInterstitialReady(unit));
  ads.ShowInterstitial(unit);
  application->loop().RunSeconds(1);
  ASSERT_TRUE(ads.Showing());
  auto ad = Shot("test-ad");
  EXPECT_TRUE(ad->At({20, 640}).Near({0x14, 0x18, 0x20}, 6));
  EXPECT_TRUE(ad->At({360, 640}).Near(Rgb::Of(Color::Hex(0xF2994A)), 6));
}

TEST_F(GameScreens, CountDownBadgesAreWholeThroughTheirMiddle) {
  UntilNoAd();
  for (const char* path : {"CountDownX2Speed", "CountDownAutoClick"}) {
    Transform* found = GameObject::Find("Canvas/ViewCurrentItem")->transform->Find(path);
    ASSERT_NE(found, nullptr) << path;
    GameObject* badge = found->gameObject;
    const bool wasShown = badge->activeSelf();
    badge->SetActive(true);
    auto shot = Shot("count-down-badge");
    const Rect r = badge->GetComponent<RectTransform>()->screenRect();
    const Rgb colour = Rgb::Of(badge->GetComponent<Image>()->color);
    // A column between the caption and the seconds, bottom fifth to top
    // fifth: the badge's own colour all the way, no band of what lies below.
    const float x = r.x + r.width * 0.6f;
    const int rows = static_cast<int>(r.height * 0.6f);
    EXPECT_EQ(shot->CountNear(x, r.y + r.height * 0.2f, 1, static_cast<float>(rows), colour, 12), rows) << path;
    badge->SetActive(wasShown);
  }
}

TEST_F(GameScreens, FloatingGainsAndTheTapHintKeepClearOfTheLabels) {
  UntilNoAd();
  GameObject* pool = GameObject::Find("Canvas/TextFxStrength");
  Transform* handAt = GameObject::Find("Canvas")->transform->Find("Hand");
  ASSERT_NE(handAt, nullptr);
  GameObject* hand = handAt->gameObject;
  ASSERT_NE(pool, nullptr);
  ASSERT_NE(hand, nullptr);
  for (auto* child : pool->transform->children()) child->gameObject->SetActive(false);
  hand->SetActive(false);
  auto bare = Shot("labels-bare");

  // Gains at the far corners of where they may start and rise to, wide ones.
  const std::vector<Vector3> corners{{-200, -300, 0}, {200, -300, 0}, {-200, 350, 0},
                                     {200, 350, 0},   {0, 0, 0},      {0, 350, 0}};
  const auto& entries = pool->transform->children();
  ASSERT_GE(entries.size(), corners.size());
  for (size_t i = 0; i < corners.size(); ++i) {
    entries[i]->gameObject->SetActive(true);
    entries[i]->SetLocalPosition(corners[i]);
    entries[i]->gameObject->GetComponent<Text>()->text = "+88888";
  }
  hand->SetActive(true);
  auto covered = Shot("labels-covered");
  const std::vector<bool> diff = Differs(*bare, *covered);
  EXPECT_GT(std::count(diff.begin(), diff.end(), true), 1000);  // the gains and the hand were drawn
  const auto boxes = LabelBoxes(*bare);
  // The labels that the gains and the hint used to cover are among them.
  for (const std::string name : {"BtnLifting/Text 'LIFT'", "TextHeight", "ViewNextItem/TextItemStrength",
                                 "BtnBuyCoin", "Canvas/TextBestHeight"}) {
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b.first.starts_with(name); });
    ASSERT_NE(it, boxes.end()) << name;
    EXPECT_GT(it->second.width, 0) << name << " was not found drawn";
  }
  for (const auto& [name, box] : boxes) EXPECT_EQ(DiffersIn(diff, *covered, box), 0) << name;

  for (size_t i = 0; i < corners.size(); ++i) entries[i]->gameObject->SetActive(false);
  hand->SetActive(false);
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
  for (int i = 0; i < 100 && standins::AdMediation::Instance().Showing(); ++i) application->loop().RunSeconds(0.1);
  ASSERT_FALSE(standins::AdMediation::Instance().Showing());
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
