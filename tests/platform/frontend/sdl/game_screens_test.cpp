// The key screens of the game as the front-end draws them, and the keys of
// the window: the whole application (headless, on the manual clock, one per
// test) from the splash into the game, a
// lift, the bag, the upgrade popup and a test ad, each screenshot checked for
// its named controls drawn where their rects say. Set
// TARVEL_KEEP_SCREENSHOTS to a directory to keep the pictures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>
#include <filesystem>
#include <string>

#include "app/app.hpp"
#include "app/game_keys.hpp"
#include "app/windowed.hpp"
#include "game/view_current_item.hpp"
#include "game/view_show_text_fx.hpp"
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

  // The contrast ratio of two colours' relative luminances (1 to 21).
  static double Contrast(Rgb a, Rgb b) {
    auto luminance = [](Rgb c) {
      auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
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

// A running boost's chip takes its button's place: the left column keeps
// no hole, each chip is whole through its middle, and its seconds carry
// their unit.
TEST_F(GameScreens, WhileBoostsRunTheirChipsFillTheLeftColumnAndSaySeconds) {
  UntilNoAd();
  ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get();
  ASSERT_NE(view, nullptr);
  view->SetX2Speed();
  view->SetAutoClick();
  application->loop().RunSeconds(1.5);
  auto shot = Shot("boost-chips");
  for (const char* slot : {"Canvas/CountDownX2Speed", "Canvas/CountDownAutoClick", "Canvas/BtnBag",
                           "Canvas/BtnLeaderboard"}) {
    GameObject* object = GameObject::Find(slot);
    ASSERT_NE(object, nullptr) << slot;
    ASSERT_TRUE(object->activeInHierarchy()) << slot;
    const Rect r = object->GetComponent<RectTransform>()->screenRect();
    const Rgb face = Rgb::Of(object->GetComponent<Image>()->color);
    // Down the left edge, a fifth of the height from top and bottom: the
    // face all the way.
    const float x = r.x + 6;
    const int rows = static_cast<int>(r.height * 0.6f);
    EXPECT_EQ(shot->CountNear(x, r.y + r.height * 0.2f, 1, static_cast<float>(rows), face, 12), rows) << slot;
  }
  for (const char* boost : {"BtnX2Speed", "BtnAutoClick"})
    EXPECT_FALSE(GameObject::Find("Canvas")->transform->Find(boost)->gameObject->activeSelf()) << boost;
  for (const char* chip : {"Canvas/CountDownX2Speed", "Canvas/CountDownAutoClick"}) {
    auto* seconds = GameObject::Find(std::string(chip) + "/TextCountDown")->GetComponent<Text>();
    auto* unit = GameObject::Find(std::string(chip) + "/TextUnit")->GetComponent<Text>();
    EXPECT_FALSE(seconds->text.empty()) << chip;
    EXPECT_EQ(unit->text, "s") << chip;
    const Rect u = unit->gameObject->GetComponent<RectTransform>()->screenRect();
    EXPECT_GT(shot->CountNear(u.x, u.y, u.width, u.height, Rgb::Of(unit->color), 40), 20) << chip << ": no unit drawn";
    // The number ends where the unit starts: no gap wider than a letter.
    const Rect n = seconds->gameObject->GetComponent<RectTransform>()->screenRect();
    EXPECT_NEAR(n.x + n.width, u.x, 1) << chip;
  }
}

// The price of a coin button keeps clear of its coin, however long
// (centred in the whole face, five digits ran into the coin).
TEST_F(GameScreens, ACoinButtonsPriceKeepsClearOfItsCoin) {
  UntilNoAd();
  GameObject* button = GameObject::Find("Canvas/ViewNextItem/BtnBuyCoinDisable");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->activeInHierarchy());
  Text* price = button->transform->Find("Text")->gameObject->GetComponent<Text>();
  const std::string was = price->text;
  price->text = "88888";
  auto shot = Shot("coin-button-long-price");
  price->text = was;
  const Rect r = button->GetComponent<RectTransform>()->screenRect();
  const Rgb face = Rgb::Of(button->GetComponent<Image>()->color);
  // Columns with anything but the face in a band across the middle: the
  // coin's run, then the price's.
  std::vector<std::pair<int, int>> runs;
  for (int x = static_cast<int>(r.x) + 4; x < static_cast<int>(r.x + r.width) - 4; ++x) {
    bool ink = false;
    for (float y = r.y + r.height / 2 - 10; y <= r.y + r.height / 2 + 10 && !ink; ++y)
      ink = !shot->At({static_cast<float>(x), y}).Near(face, 30);
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
    else runs.emplace_back(x, x);
  }
  ASSERT_GE(runs.size(), 2u) << "the coin and the price were not told apart";
  const Rect coin =
      GameObject::Find("Canvas/ViewNextItem/BtnBuyCoinDisable/Coin")->GetComponent<RectTransform>()->screenRect();
  EXPECT_LE(runs[0].second, coin.x + coin.width + 1) << "the first run is the coin alone";
  EXPECT_GE(runs[1].first - runs[0].second, 8) << "px between the coin and its price";
}

// The bag's cell labels stand out from their cells in every state: a
// yellow price on a yellow pick could not be read.
TEST_F(GameScreens, TheBagCellsLabelsStandOutFromTheirCells) {
  UntilNoAd();
  TapAndWait("Canvas/BtnBag");
  const std::string grid = "Canvas/PopupCanvas/PopupBag/Body/Grid/";
  const struct {
    const char* picked;
    const char* cell;
    const char* label;
  } cases[] = {
      {"ItemBag1", "ItemBag1", "Price/TextPrice"},  // the next item, picked
      {"ItemBag1", "ItemBag1", "TextName"},
      {"ItemBag0", "ItemBag1", "Price/TextPrice"},  // the next item
      {"ItemBag0", "ItemBag0", "Selected"},         // the equipped one
      {"ItemBag0", "ItemBag0", "TextName"},
      {"ItemBag0", "ItemBag2", "Locked/Text"},  // over the shade of a locked cell
  };
  for (const auto& c : cases) {
    TapAndWait(grid + c.picked, 0.1);
    auto shot = Shot(std::string("bag-cells-") + c.picked);
    const std::string path = grid + c.cell + "/" + c.label;
    GameObject* object = GameObject::Find(path);
    ASSERT_NE(object, nullptr) << path;
    ASSERT_TRUE(object->activeInHierarchy()) << path;
    const Text* label = object->GetComponent<Text>();
    const Rect r = object->GetComponent<RectTransform>()->screenRect();
    // The cell as drawn beside the text, and the text's own colour.
    const Rgb behind = shot->At({r.x + 3, r.y + r.height / 2});
    const Rgb ink = Rgb::Of(label->color);
    EXPECT_GE(Contrast(ink, behind), 3.0)
        << path << " with " << c.picked << " picked, on " << behind.r << "," << behind.g << "," << behind.b;
    EXPECT_GT(shot->CountNear(r.x, r.y, r.width, r.height, ink, 40), 15) << path << " was not drawn";
  }
  TapAndWait("Canvas/PopupCanvas/PopupBag/Body/BtnClose");
}

// Gains shown one after another as fast as lifts can come: each drawn alone
// and compared, no two run into each other ("+28" beside "+28" read "+2828").
TEST_F(GameScreens, FloatingGainsNeverRunIntoEachOther) {
  UntilNoAd();
  auto* pool = ViewShowTextFx::INSTANCE.Get();
  ASSERT_NE(pool, nullptr);
  const auto& entries = pool->listTextFxStrength;
  for (int i = 0; i < 8; ++i) {
    pool->ShowStrengthFx(28);
    application->loop().RunSeconds(0.12);
  }
  std::vector<GameObject*> showing;
  for (const auto& entry : entries)
    if (entry->IsShowing()) showing.push_back(entry->gameObject);
  ASSERT_GE(showing.size(), 2u);
  for (GameObject* g : showing) g->SetActive(false);
  auto bare = Shot("gains-bare");
  std::vector<Rect> boxes;
  for (GameObject* g : showing) {
    g->SetActive(true);
    auto alone = Shot("gain-alone");
    g->SetActive(false);
    const std::vector<bool> diff = Differs(*bare, *alone);
    float x0 = 1e9f, x1 = -1, y0 = 1e9f, y1 = -1;
    for (int y = 0; y < alone->height(); ++y)
      for (int x = 0; x < alone->width(); ++x)
        if (diff[y * alone->width() + x]) {
          x0 = std::min(x0, float(x)), x1 = std::max(x1, float(x));
          y0 = std::min(y0, float(y)), y1 = std::max(y1, float(y));
        }
    ASSERT_GE(x1, x0) << "a gain was not drawn";
    boxes.push_back({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
  }
  for (GameObject* g : showing) g->SetActive(true);
  Shot("gains-together");
  for (size_t a = 0; a < boxes.size(); ++a)
    for (size_t b = a + 1; b < boxes.size(); ++b) {
      const Rect& p = boxes[a];
      const Rect& q = boxes[b];
      const bool apart = p.x + p.width <= q.x || q.x + q.width <= p.x || p.y + p.height <= q.y || q.y + q.height <= p.y;
      EXPECT_TRUE(apart) << "gains " << a << " and " << b << " overlap";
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
  frontend.SetKeys(app::GameKeys());
  // Keys do not reach the game under a test ad; let a shown one end.
  for (int i = 0; i < 100 && standins::AdMediation::Instance().Showing(); ++i) application->loop().RunSeconds(0.1);
  ASSERT_FALSE(standins::AdMediation::Instance().Showing());
  auto run = [&](SDL_Keycode key, double seconds) {
    frontend.KeyDown(key);
    application->loop().RunSeconds(seconds);
  };
  auto strength = [] { return GameObject::Find("Canvas/StrengthPanel/TextStrength")->GetComponent<Text>()->text; };
  // The lift cycle runs on its own; a tap only counts while it waits.
  auto untilWaiting = [&] {
    for (int i = 0; i < 100 && !ViewCurrentItem::INSTANCE->IsWaiting(); ++i) application->loop().RunSeconds(0.05);
    ASSERT_TRUE(ViewCurrentItem::INSTANCE->IsWaiting());
  };

  run(SDLK_b, 0.6);
  ASSERT_NE(GameObject::Find("Canvas/PopupCanvas/PopupBag"), nullptr);
  untilWaiting();
  run(SDLK_SPACE, 0.02);  // the bag lies over the lift button
  EXPECT_TRUE(ViewCurrentItem::INSTANCE->IsWaiting());
  run(SDLK_ESCAPE, 0.6);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas/PopupBag"), nullptr);

  run(SDLK_u, 0.6);
  EXPECT_NE(GameObject::Find("Canvas/PopupCanvas/PopupUpgrade"), nullptr);
  run(SDLK_ESCAPE, 0.6);
  EXPECT_EQ(GameObject::Find("Canvas/PopupCanvas/PopupUpgrade"), nullptr);

  untilWaiting();
  run(SDLK_SPACE, 0.02);
  EXPECT_FALSE(ViewCurrentItem::INSTANCE->IsWaiting());
  application->loop().RunSeconds(1.5);
  ASSERT_NE(strength(), "0");
  run(SDLK_s, 0.1);
  EXPECT_EQ(strength(), "0");
}

}  // namespace
