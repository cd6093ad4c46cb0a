// What the front-end draws, read back from its screenshots: controls where
// their rects say, in their colours and states, text in the real font, the
// world through the main camera.
#include <gtest/gtest.h>

#include "frontend_fixture.hpp"
#include "platform/core/game_object.hpp"
#include "platform/frontend/sdl/font_library.hpp"
#include "platform/frontend/sdl/ui_painter.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/text.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/shape.hpp"
#include "platform/world/world_text.hpp"

using namespace engine;
using frontendtest::Block;
using frontendtest::Centre;
using frontendtest::FrontendFixture;
using frontendtest::Rgb;

namespace {

// How far a colour read back may be from the wanted one. Some tests pass their own value instead:
// 0 where two pictures must match exactly, 40 where the soft edges of glyphs count as well.
constexpr int kTolerance = 3;

// One row both makes a control and says what the picture must show: center and size go to Block in
// canvas units, rgb is 0xRRGGBB for the fill and for the colour looked for.
struct Named {
  const char* name;
  Vector2 center;
  Vector2 size;
  unsigned rgb;
};

// Members are built in the order they stand, so the harness and the front-end in f exist before
// the canvas is made. Each test gets its own set.
class Drawing : public ::testing::Test {
 protected:
  FrontendFixture f;
  Canvas* canvas = testsupport::MakeCanvas();
};

TEST_F(Drawing, PutsEveryNamedControlWhereItsRectSays) {
  // OnTopOfMiddle spans 10 to 70 on both axes, so it overlaps Middle yet leaves Middle's centre
  // point at 0, 0 bare for the centre check.
  const Named controls[] = {
      {"TopLeft", {-250, 500}, {120, 80}, 0xE74C3C},
      {"Middle", {0, 0}, {200, 200}, 0x2ECC71},
      {"BottomRight", {260, -560}, {100, 60}, 0x3498DB},
      {"OnTopOfMiddle", {40, 40}, {60, 60}, 0xF1C40F},
  };
  // The row order matters: a control made later is drawn over its earlier siblings, and
  // OnTopOfMiddle must come after Middle to be seen.
  for (const Named& c : controls) Block(canvas->transform, c.name, c.center, c.size, Color::Hex(c.rgb));
  auto shot = f.Shot();
  ASSERT_TRUE(shot->ok());
  EXPECT_EQ(shot->width(), 720);
  EXPECT_EQ(shot->height(), 1280);
  for (const Named& c : controls) {
    GameObject* go = GameObject::Find(std::string("Canvas/") + c.name);
    ASSERT_NE(go, nullptr);
    Rect r = go->GetComponent<RectTransform>()->screenRect();
    Rgb want = Rgb::Of(Color::Hex(c.rgb));
    EXPECT_TRUE(shot->At(Centre(go)).Near(want, kTolerance)) << c.name;
    // Whole inside, nothing of it outside its rect (bar the one drawn over it).
    int inside = shot->CountNear(r.x + 1, r.y + 1, r.width - 2, r.height - 2, want, kTolerance);
    // Only 70% is asked for because of the overlap: Middle has 198 * 198 = 39204 inner pixels, of
    // which OnTopOfMiddle hides 3600, about 9%.
    EXPECT_GT(inside, 0.7 * (r.width - 2) * (r.height - 2)) << c.name;
    // Three pixels past the left and right edges the colour must be gone. For OnTopOfMiddle those
    // points lie on Middle, whose green is not its yellow.
    EXPECT_FALSE(shot->At({r.x - 3, r.y + r.height / 2}).Near(want, kTolerance)) << c.name;
    EXPECT_FALSE(shot->At({r.x + r.width + 3, r.y + r.height / 2}).Near(want, kTolerance)) << c.name;
  }
}

// At 0.25 the 400 wide bar is filled for its left 100. The probes stand 40, 160 and 360 from the
// left edge, so just the first may be orange; the 20 added to y is half the bar's height.
TEST_F(Drawing, ShowsOnlyTheFilledPartOfAFilledImage) {
  Image* bar = Block(canvas->transform, "Bar", {0, 0}, {400, 40}, Color::Hex(0xFF8800));
  bar->type = ImageType::Filled;
  bar->SetFillAmount(0.25f);
  auto shot = f.Shot();
  Rect r = bar->rectTransform()->screenRect();
  Rgb orange = Rgb::Of(Color::Hex(0xFF8800));
  EXPECT_TRUE(shot->At({r.x + r.width * 0.1f, r.y + 20}).Near(orange, kTolerance));
  EXPECT_FALSE(shot->At({r.x + r.width * 0.4f, r.y + 20}).Near(orange, kTolerance));
  EXPECT_FALSE(shot->At({r.x + r.width * 0.9f, r.y + 20}).Near(orange, kTolerance));
}

TEST_F(Drawing, BlendsATranslucentImageOverWhatIsBelow) {
  Block(canvas->transform, "Below", {0, 0}, {200, 200}, Color::Hex(0x0000FF));
  Block(canvas->transform, "Veil", {0, 0}, {200, 200}, Color{1, 0, 0, 0.5f});
  auto shot = f.Shot();
  // Half of 255 is 127.5 for the red laid on and for the blue left over, so either rounding has to
  // pass.
  EXPECT_TRUE(shot->At(Centre(GameObject::Find("Veil"))).Near({128, 0, 127}, 4));
}

// What a large opaque picture covers is not drawn (the images wholly under
// it are skipped, a translucent rect is drawn around it): the picture must
// come out exactly as if everything were drawn.
TEST_F(Drawing, AnOpaquePanelHidesWhatLiesUnderItAndLeavesTheRestAsItWas) {
  // Wholly inside the panel's 500 by 700, so this is the image that can be skipped; Dim, as large
  // as the canvas, is the translucent rect that has to be drawn around the panel.
  Block(canvas->transform, "Under", {0, 0}, {100, 100}, Color::Hex(0x00FF00));
  Image* beside = Block(canvas->transform, "Beside", {-300, 560}, {80, 80}, Color::Hex(0x0000FF));
  // Builds an 8 by 8 picture of one colour, the four bytes repeated 64 times. The last byte
  // decides the case: 0x90 is translucent and hides nothing, 0xFF makes every pixel opaque. The
  // images are tinted white, which leaves these colours as they are.
  auto pictureOf = [](const char* path, std::initializer_list<uint8_t> rgba) {
    auto picture = std::make_shared<Picture>();
    picture->path = path;
    picture->width = picture->height = 8;
    for (int i = 0; i < 64; ++i) picture->rgba.insert(picture->rgba.end(), rgba);
    return picture;
  };
  // Half under the panel's left edge, half beside it.
  Block(canvas->transform, "Half", {-250, 0}, {120, 120}, Color::White())
      ->SetSprite(pictureOf("Test/Half", {0x20, 0xA0, 0x20, 0x90}));
  Block(canvas->transform, "Dim", {0, 0}, {720, 1280}, Color{0, 0, 0, 0.5f});
  Image* panel = Block(canvas->transform, "Panel", {0, 0}, {500, 700}, Color::White());
  panel->SetSprite(pictureOf("Test/Panel", {0xE0, 0xC0, 0x80, 0xFF}));
  auto with = f.Shot("with");
  // With the panel off nothing large and opaque is left to hide the others, so the second picture
  // is the reference for the points outside the panel.
  panel->gameObject->SetActive(false);
  auto without = f.Shot("without");
  const Rect r = panel->rectTransform()->screenRect();
  // On the 720 by 1280 screen the panel covers x 110 to 610 and y 290 to 990. The first two points
  // fall on the uncovered part of Half, the next three just off the other edges, the last two on
  // the far corner and on Beside.
  const Vector2 outside[] = {{r.x - 2, r.y + r.height / 2}, {r.x - 50, r.y + r.height / 2 + 50},
                             {r.x + r.width + 1, r.y + 10}, {r.x + 10, r.y - 2},
                             {r.x + 10, r.y + r.height + 1}, {5, 5}, Centre(beside->gameObject)};
  // Tolerance 0: a translucent image drawn twice or left out along a seam would shift the colour,
  // if only slightly.
  for (Vector2 p : outside) EXPECT_TRUE(with->At(p).Near(without->At(p), 0)) << p.x << "," << p.y;
  EXPECT_TRUE(with->At(Centre(panel->gameObject)).Near({0xE0, 0xC0, 0x80}, 1));
  // Near a corner as well as at the centre, so a panel drawn too small would show.
  EXPECT_TRUE(with->At({r.x + 3, r.y + 3}).Near({0xE0, 0xC0, 0x80}, 1));
}

TEST_F(Drawing, GreysADisabledButtonAndDarkensTheHeldOne) {
  std::map<std::string, int> clicks;
  Button* off = testsupport::MakeButton(canvas->transform, "Off", {-150, 0}, {160, 100}, clicks);
  Button* held = testsupport::MakeButton(canvas->transform, "Held", {150, 0}, {160, 100}, clicks);
  off->interactable = false;
  // No MouseUp follows, so the button is still held when the picture is taken.
  f.frontend->MouseDown(f.frontend->letterbox().ScreenToWindow(Centre(held->gameObject)));
  f.harness.Frames(1);
  EXPECT_EQ(f.frontend->pressedControl(), held->gameObject);
  auto shot = f.Shot();
  Rgb background = shot->At({5, 5});
  // The tint laid over the bare background, which is read from a corner clear of both buttons. For
  // a channel with tint 0, alpha 0.4 and background 100 this gives 60.
  auto blend = [&](Color tint) {
    float a = tint.a;
    return Rgb{static_cast<int>(std::lround(255 * tint.r * a + background.r * (1 - a))),
               static_cast<int>(std::lround(255 * tint.g * a + background.g * (1 - a))),
               static_cast<int>(std::lround(255 * tint.b * a + background.b * (1 - a)))};
  };
  EXPECT_TRUE(shot->At(Centre(off->gameObject)).Near(blend(sdl::UiPainter::kDisabledTint), kTolerance));
  EXPECT_TRUE(shot->At(Centre(held->gameObject)).Near(blend(sdl::UiPainter::kPressedTint), kTolerance));
}

TEST_F(Drawing, WritesTextInTheRealFontInsideItsRect) {
  if (!sdl::FontLibrary::FindFile(sdl::FontFace::Regular)) GTEST_SKIP() << "DejaVu Sans is not installed";
  GameObject* go = ui::CreateObject("Label", canvas->transform);
  go->GetComponent<RectTransform>()->SetSizeDelta({400, 100});
  auto* label = go->AddComponent<Text>();
  label->text = "Best: <b>7ft</b>";
  label->fontSize = 60;
  label->color = Color::White();
  auto shot = f.Shot();
  Rect r = label->rectTransform()->screenRect();
  // The wide tolerance counts nearly white edge pixels too, so the number depends less on how the
  // glyphs are smoothed.
  int ink = shot->CountNear(r.x, r.y, r.width, r.height, {255, 255, 255}, 40);
  EXPECT_GT(ink, 300);
  // Looks at two bands over the full width, below and above the rect, with 2 pixels of slack. The
  // rect spans y 590 to 690, so each band is 588 high. Ink to the left or right of the rect is not
  // counted.
  int outside = shot->CountNear(0, 0, 720, r.y - 2, {255, 255, 255}, 40) +
                shot->CountNear(0, r.y + r.height + 2, 720, 1280 - r.y - r.height - 2, {255, 255, 255}, 40);
  EXPECT_EQ(outside, 0);
  EXPECT_FALSE(f.harness.log().ContainsError("Font"));
}

TEST_F(Drawing, ShowsTheWorldThroughTheMainCameraUnderTheControls) {
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->transform->SetLocalPosition({0, 0, 10});
  auto* camera = cameraObject->AddComponent<Camera>();
  camera->backgroundColor = Color::Hex(0x102030);
  GameObject* box = GameObject::Create("Box");
  auto* shape = box->AddComponent<Shape>();
  shape->type = PrimitiveType::Box;
  shape->color = Color::Hex(0xFFFFFF);
  shape->size = {2, 2, 2};
  GameObject* label = GameObject::Create("Height");
  label->transform->SetLocalPosition({0, 3, 0});
  auto* text = label->AddComponent<WorldText>();
  text->text = "12ft";
  text->characterSize = 1;
  Block(canvas->transform, "Corner", {-300, 580}, {60, 60}, Color::Hex(0xFF0000));

  auto shot = f.Shot();
  Rgb centre = shot->At({360, 640});
  EXPECT_GT(centre.r, 100);  // the lit front face of the box
  // A white box under white light may be darker than white but stays grey; unequal channels would
  // mean the background or another colour shows there.
  EXPECT_EQ(centre.r, centre.g);
  EXPECT_TRUE(shot->At({20, 20}).Near(Rgb::Of(camera->backgroundColor), kTolerance));
  EXPECT_TRUE(shot->At(Centre(GameObject::Find("Canvas/Corner"))).Near({255, 0, 0}, kTolerance));
  if (sdl::FontLibrary::FindFile(sdl::FontFace::Regular)) {
    // The label's world position is projected to the screen, and white is looked for in a 300 by
    // 150 area standing on that point and centred on it. This needs the font, hence the condition.
    Vector3 anchor = camera->WorldToScreenPoint({0, 3, 0});
    EXPECT_GT(shot->CountNear(anchor.x - 150, anchor.y, 300, 150, {255, 255, 255}, 40), 50);
  }
}

TEST_F(Drawing, ScalesTheWorldWithTheObjectsItHolds) {
  GameObject* cameraObject = GameObject::Create("Main Camera");
  cameraObject->transform->SetLocalPosition({0, 0, 10});
  cameraObject->AddComponent<Camera>()->backgroundColor = Color::Hex(0x000000);
  GameObject* body = GameObject::Create("Body");
  auto* shape = body->AddComponent<Shape>();
  shape->type = PrimitiveType::Capsule;
  shape->color = Color::Hex(0xFFFFFF);
  shape->size = {1, 2, 1};
  // Measures the capsule's height on screen by sampling the middle column at every fourth pixel.
  // The background is black, so red above 40 means a lit part of the shape.
  auto litRows = [&] {
    auto shot = f.Shot();
    int rows = 0;
    for (int y = 0; y < 1280; y += 4)
      if (shot->At({360, static_cast<float>(y)}).r > 40) ++rows;
    return rows;
  };
  int small = litRows();
  // Only the object's transform changes while shape->size stays, so the growth can come from
  // nothing but the scale.
  body->transform->SetLocalScale({2, 2, 2});
  int large = litRows();
  EXPECT_GT(small, 10);
  // The slack covers the 4 pixel sampling step and the perspective: the larger capsule's surface
  // is also nearer to the camera, so the ratio need not be exactly 2.
  EXPECT_NEAR(static_cast<double>(large) / small, 2.0, 0.25);
}

}  // namespace
