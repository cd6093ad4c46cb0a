// Frames the software renderer composes (a popup's panel drawn once into a
// cached picture, what it hides not drawn) against the same frames drawn
// command by command: byte for byte the same pictures, frame after frame,
// while the world moves under the panel and after a change inside it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "frontend_fixture.hpp"
#include "platform/core/game_object.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/shape.hpp"
#include "test_paths.hpp"

using namespace engine;
using frontendtest::Block;

namespace {

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

sdl::FrontendOptions Offscreen(bool compose, bool hooks) {
  sdl::FrontendOptions options;
  options.window = false;
  options.width = 720;
  options.height = 1280;
  options.sound = false;
  options.hooks = hooks;
  options.compose = compose;
  return options;
}

// The composed front-end's picture and the reference's, as PNG bytes.
struct Pair {
  std::string composed, reference;
};

Pair Shots(sdl::Frontend& composed, sdl::Frontend& reference, const std::filesystem::path& dir, int n) {
  const auto a = dir / ("composed-" + std::to_string(n) + ".png");
  const auto b = dir / ("reference-" + std::to_string(n) + ".png");
  for (auto [frontend, file] : {std::pair{&composed, a}, std::pair{&reference, b}})
    if (auto saved = frontend->SaveScreenshot(file.string()); !saved) ADD_FAILURE() << saved.error();
  return {Bytes(a), Bytes(b)};
}

// Each frame is drawn once by each front-end, as a window draws it.
class ComposedFrames : public ::testing::Test {
 protected:
  testsupport::UiScope ui;
  testsupport::Harness harness;
  sdl::Frontend composed{harness.runtime(), Offscreen(true, false)};
  sdl::Frontend reference{harness.runtime(), Offscreen(false, false)};
  Canvas* canvas = testsupport::MakeCanvas();
};

TEST_F(ComposedFrames, APanelAndWhatReachesIntoItComeFromTheCacheAsDrawnInFull) {
  // A turning box in the world, under the panel's edge.
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->transform->SetLocalPosition({0, 0, 10});
  cameraObject->AddComponent<Camera>()->backgroundColor = Color::Hex(0x203040);
  auto* box = GameObject::Create("Box")->AddComponent<Shape>();
  box->type = PrimitiveType::Box;
  box->size = {9, 9, 9};
  box->color = Color::Hex(0xC08040);

  // A translucent block the panel hides; the opaque panel; a translucent
  // strip across its top edge, a turned one across its left edge, a label
  // inside and a dimmed strip beside it.
  Block(canvas->transform, "Hidden", {0, 100}, {200, 200}, Color{1, 1, 1, 0.5f});
  Block(canvas->transform, "Panel", {0, 0}, {560, 800}, Color::Hex(0x2A3A55));
  Image* strip = Block(canvas->transform, "Strip", {0, 400}, {300, 90}, Color{1, 0.8f, 0.2f, 0.6f});
  Image* turned = Block(canvas->transform, "Turned", {-240, 0}, {120, 120}, Color{0.2f, 1, 0.4f, 0.5f});
  turned->transform->SetLocalRotation(Quaternion::Euler(0, 0, 30));
  Image* beside = Block(canvas->transform, "Beside", {330, -500}, {60, 200}, Color{0, 0, 0, 0.4f});
  GameObject* labelObject = ui::CreateObject("Label", canvas->transform);
  labelObject->GetComponent<RectTransform>()->SetSizeDelta({400, 100});
  auto* label = labelObject->AddComponent<Text>();
  label->text = "Bag";
  label->fontSize = 60;
  label->color = Color::White();

  const auto dir = harness.dataDir();
  int n = 0;
  bool turning = true;
  auto frameAlike = [&](const char* when) {
    if (turning) box->transform->SetLocalRotation(Quaternion::Euler(10.f * static_cast<float>(n), 25, 0));
    harness.Frames(1);
    Pair shots = Shots(composed, reference, dir, n++);
    ASSERT_FALSE(shots.composed.empty());
    EXPECT_TRUE(shots.composed == shots.reference) << when << ", frame " << n;
  };
  for (int i = 0; i < 4; ++i) frameAlike("still panel");
  const auto still = composed.drawStats();
  EXPECT_GT(still.fromCache, 2);
  EXPECT_EQ(still.cacheDraws, 1);
  EXPECT_GT(still.skipped, 0);
  EXPECT_GT(still.damageDraws, 0);

  label->text = "Bag of things";
  for (int i = 0; i < 3; ++i) frameAlike("new label");
  strip->color = Color{0.3f, 0.5f, 1, 0.7f};
  for (int i = 0; i < 3; ++i) frameAlike("new strip colour");
  // The label, the strip and the world turning beside the panel were drawn
  // into the cached view where they changed; it was never drawn whole again.
  const auto changed = composed.drawStats();
  EXPECT_EQ(changed.cacheDraws, 1);
  EXPECT_EQ(changed.fromCache, changed.frames - 1);
  EXPECT_GE(changed.damageDraws, still.damageDraws + 6);

  // The world stands still: the whole view comes from the cache as it is;
  // a strip beside the panel that changes is drawn into it.
  turning = false;
  for (int i = 0; i < 3; ++i) frameAlike("still world");
  const auto stillView = composed.drawStats();
  EXPECT_GT(stillView.viewFromCache, 0);
  beside->color = Color{0.6f, 0, 0, 0.5f};
  for (int i = 0; i < 3; ++i) frameAlike("new colour beside the panel");
  EXPECT_GT(composed.drawStats().viewFromCache, stillView.viewFromCache);
  EXPECT_GT(composed.drawStats().damageDraws, stillView.damageDraws);
  EXPECT_EQ(composed.drawStats().cacheDraws, stillView.cacheDraws);
}

TEST(ComposedGameFrames, TheBagFromItsCacheIsTheBagDrawnInFull) {
  testsupport::TempDir data;
  app::AppOptions options;
  options.headless = true;
  options.fast = true;
  options.dataDir = data.Path().string();
  options.assetsDir = std::string(TARVEL_SOURCE_DIR) + "/assets";
  options.server = "ws://127.0.0.1:9";  // nobody there: the game plays offline
  app::App application(options);
  application.loop().RunSeconds(5);  // past the splash
  sdl::Frontend composed(application.runtime(), Offscreen(true, false));
  sdl::Frontend reference(application.runtime(), Offscreen(false, false));

  ASSERT_TRUE(ui::Tap("Canvas/BtnBag"));
  application.loop().RunSeconds(3.2);
  int n = 0;
  auto framesAlike = [&](const char* when) {
    for (int i = 0; i < 3; ++i) {
      application.loop().RunFrames(1);
      Pair shots = Shots(composed, reference, data.Path(), n++);
      ASSERT_FALSE(shots.composed.empty());
      EXPECT_TRUE(shots.composed == shots.reference) << when << ", frame " << n;
    }
  };
  framesAlike("the bag open");
  EXPECT_GT(composed.drawStats().fromCache, 0);

  // Another item chosen: the details change inside the panel.
  GameObject* bag = GameObject::Find("Canvas/PopupCanvas/PopupBag");
  ASSERT_NE(bag, nullptr);
  const auto before = composed.drawStats();
  for (Text* text : bag->GetComponentsInChildren<Text>())
    if (text->text == "Feather") text->text = "Feather!";
  framesAlike("a label changed");
  EXPECT_GT(composed.drawStats().damageDraws, before.damageDraws);
}

}  // namespace
