// Pictures prepared at their drawn size: nine-sliced corners keep their
// pixels, the tint is in the prepared pixels, and the byte budget holds
// while the most recent size stays.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harness.hpp"
#include "platform/core/paths.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/picture_textures.hpp"
#include "platform/frontend/sdl/sized_textures.hpp"
#include "platform/storage/pictures.hpp"

using namespace engine;
using engine::sdl::SizedTextures;
using engine::sdl::SliceBorder;

namespace {

// A 16x16 white picture with a red 4-pixel frame.
std::shared_ptr<const Picture> FramedPicture() {
  auto picture = std::make_shared<Picture>();
  picture->path = "Test/Framed";
  picture->width = picture->height = 16;
  picture->rgba.resize(16 * 16 * 4);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      bool frame = x < 4 || y < 4 || x >= 12 || y >= 12;
      uint8_t* p = &picture->rgba[(y * 16 + x) * 4];
      p[0] = 255, p[1] = frame ? 0 : 255, p[2] = frame ? 0 : 255, p[3] = 255;
    }
  return picture;
}

class SizedTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
  }
  void TearDown() override {
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // Draws the texture 1:1 at the top-left corner over black and reads a pixel.
  SDL_Color Drawn(SDL_Texture* texture, int x, int y) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    int w = 0, h = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
    SDL_Rect to{0, 0, w, h};
    SDL_RenderCopy(renderer, texture, nullptr, &to);
    SDL_RenderFlush(renderer);
    uint32_t pixel = static_cast<uint32_t*>(surface->pixels)[y * surface->pitch / 4 + x];
    SDL_Color c;
    SDL_GetRGBA(pixel, surface->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }

  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

TEST_F(SizedTexturesTest, NineSlicedCornersKeepTheirSizeAndTheTintIsInThePixels) {
  SizedTextures sized(renderer);
  auto picture = FramedPicture();
  const SliceBorder border{4, 4, 4, 4};
  SDL_Texture* texture = sized.Get(picture, 300, 200, Color{0.5f, 1, 1, 1}, border, 2);  // borders of 8 px
  ASSERT_NE(texture, nullptr);
  int w = 0, h = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 200);
  struct Case {
    int x, y;
    bool frame;
  } cases[] = {{3, 3, true}, {296, 196, true}, {150, 6, true}, {150, 100, false}, {10, 100, false}};
  for (const Case& c : cases) {
    SDL_Color got = Drawn(texture, c.x, c.y);
    EXPECT_NEAR(got.r, 128, 2) << c.x << "," << c.y;
    EXPECT_NEAR(got.g, c.frame ? 0 : 255, 2) << c.x << "," << c.y;
  }
  // Borders wider than the drawn size shrink in proportion: 8 + 8 px in 12
  // become 6 + 6, all frame and no middle.
  SDL_Texture* small = sized.Get(picture, 12, 12, Color::White(), border, 2);
  ASSERT_NE(small, nullptr);
  for (int x : {0, 5, 6, 11}) EXPECT_EQ(Drawn(small, x, x).g, 0) << x;
}

TEST_F(SizedTexturesTest, StaysWithinItsBudgetAndKeepsTheMostRecentSize) {
  const size_t budget = 200 * 200 * 4 * 3;
  SizedTextures sized(renderer, budget);
  auto picture = FramedPicture();
  SDL_Texture* last = nullptr;
  for (int step = 0; step < 12; ++step) {  // a popup growing frame by frame
    last = sized.Get(picture, 150 + step * 5, 200, Color::White());
    ASSERT_NE(last, nullptr);
    EXPECT_LE(sized.bytes(), budget);
  }
  EXPECT_EQ(sized.Get(picture, 205, 200, Color::White()), last);
  // A picture nobody holds any more leaves with the next trim.
  picture.reset();
  sized.Trim();
  EXPECT_EQ(sized.size(), 0u);
  EXPECT_EQ(sized.bytes(), 0u);
}

TEST_F(SizedTexturesTest, ASolidRectIsOneTextureForEveryAlphaFadedByTheCopy) {
  SizedTextures sized(renderer);
  SDL_Texture* half = sized.GetSolid(40, 30, Color{1, 0, 0, 0.5f});
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(sized.GetSolid(40, 30, Color{1, 0, 0, 0.2f}), half);
  EXPECT_NE(sized.GetSolid(40, 30, Color{0, 1, 0, 0.5f}), half);
  SDL_SetTextureAlphaMod(half, 128);
  SDL_Color got = Drawn(half, 20, 15);  // over black
  EXPECT_NEAR(got.r, 128, 2);
  EXPECT_EQ(got.g, 0);
  // Not drawn between two trims: dropped.
  sized.Trim();
  sized.Trim();
  EXPECT_EQ(sized.size(), 0u);
}

// Copying the opaque part without blending must draw exactly what one
// blended copy draws, over any background.
TEST_F(SizedTexturesTest, TheOpaquePartCopiesUnblendedAndDrawsTheSamePixels) {
  SizedTextures sized(renderer);
  auto opaque = FramedPicture();
  auto rounded = std::make_shared<Picture>(*FramedPicture());
  for (int corner : {0, 15, 15 * 16, 16 * 16 - 1}) rounded->rgba[corner * 4 + 3] = 0;  // see-through corners
  rounded->path = "Test/Rounded";
  const SliceBorder border{4, 4, 4, 4};
  struct Case {
    std::shared_ptr<const Picture> picture;
    Color tint;
    bool sliced;
    SDL_Rect expected;
  } cases[] = {
      {opaque, Color::White(), false, {0, 0, 120, 90}},
      {opaque, Color{1, 1, 1, 0.5f}, false, {}},
      {rounded, Color::White(), true, {8, 8, 104, 74}},
      {rounded, Color::White(), false, {}},
  };
  for (const Case& c : cases) {
    SDL_Texture* texture =
        c.sliced ? sized.Get(c.picture, 120, 90, c.tint, border, 2) : sized.Get(c.picture, 120, 90, c.tint);
    ASSERT_NE(texture, nullptr);
    SDL_Rect got = sized.OpaquePart(texture);
    EXPECT_TRUE(got.x == c.expected.x && got.y == c.expected.y && got.w == c.expected.w && got.h == c.expected.h)
        << c.picture->path << " " << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }

  SDL_Texture* panel = sized.Get(rounded, 120, 90, Color::White(), border, 2);
  auto drawOver = [&](const std::function<void()>& copy) {
    SDL_SetRenderDrawColor(renderer, 30, 90, 200, 255);
    SDL_RenderClear(renderer);
    copy();
    SDL_RenderFlush(renderer);
    const auto* px = static_cast<const uint32_t*>(surface->pixels);
    return std::vector<uint32_t>(px, px + surface->h * surface->pitch / 4);
  };
  const auto blended = drawOver([&] {
    SDL_Rect to{10, 300 - 20 - 90, 120, 90};
    SDL_RenderCopy(renderer, panel, nullptr, &to);
  });
  const auto split = drawOver([&] {
    sdl::DrawTarget(renderer, 400, 300).CopyWithOpaquePart(panel, 10, 20, 120, 90, sized.OpaquePart(panel));
  });
  EXPECT_TRUE(blended == split);
}

}  // namespace

// Slice borders must leave a row and a column to stretch; the shipped ones
// do, and an impossible one is dropped with one line.
TEST(SliceBorders, ImpossibleOnesAreRefusedAndTheShippedOnesPass) {
  using engine::sdl::PictureTextures;
  struct Case {
    SliceBorder border;
    int width, height;
    bool ok;
  };
  const Case cases[] = {
      {{16, 14, 16, 14}, 64, 32, true},
      {{16, 16, 16, 16}, 64, 32, false},  // nothing between top and bottom
      {{32, 4, 32, 4}, 64, 32, false},    // nothing between left and right
      {{-1, 4, 4, 4}, 64, 32, false},
      {{0, 0, 0, 0}, 1, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureTextures::CheckBorder(c.border, c.width, c.height).ok(), c.ok)
        << c.border.left << "," << c.border.bottom << " of " << c.width << "x" << c.height;

  testsupport::Harness h;
  Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  {
    PictureTextures textures(renderer);
    for (const char* path : {"Pictures/button", "Pictures/panel", "Pictures/pill"}) {
      auto picture = Pictures::Load(path);
      ASSERT_TRUE(picture) << path;
      EXPECT_TRUE(textures.SliceOf(*picture)) << path;
    }
    Picture squat;  // a picture under a sliced path, too small for its borders
    squat.path = "Pictures/pill";
    squat.width = 64, squat.height = 20;
    PictureTextures fresh(renderer);
    EXPECT_FALSE(fresh.SliceOf(squat));
    EXPECT_EQ(h.log().Count("Pictures/slices.json: the borders of 'Pictures/pill' (64x20) are refused"), 1u);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  Pictures::Clear();
}
