// The shipped item icons (assets/Icons/<name>.png) are pictures of the item
// models as the front-end renders them. tools/pictures/generate.py runs this
// test with TARVEL_WRITE_ICONS=<dir> to write them; otherwise it checks the
// shipped ones against a fresh rendering, with a per-pixel tolerance and a
// bound on the pixels that differ, so a changed model shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/content/content.hpp"
#include "app/content/item_models.hpp"
#include "harness.hpp"
#include "platform/core/game_object.hpp"
#include "platform/frontend/sdl/icon_renderer.hpp"
#include "platform/frontend/sdl/png_file.hpp"
#include "platform/storage/resources.hpp"
#include "screenshot.hpp"

using namespace engine;

namespace {

constexpr int kSize = app::content::ICON_SIZE;
constexpr int kTolerance = 24;
constexpr double kMostDiffering = 0.02;

std::vector<uint8_t> RenderModel(testsupport::Harness& h, const std::string& name) {
  GameObject* model = h.Build([&] { return Resources::Instantiate("Models/" + name); });
  std::vector<uint8_t> rgba = sdl::RenderIcon(*model, kSize);
  GameObject::Destroy(model);
  h.Frames(1);
  return rgba;
}

// Differing pixels, comparing colour where either picture shows something.
int Differing(const std::vector<uint8_t>& rendered, const std::string& file) {
  auto loaded = sdl::LoadPng(file);
  if (!loaded) return kSize * kSize;
  SDL_Surface* shipped = *loaded;
  if (!shipped || shipped->w != kSize || shipped->h != kSize) {
    if (shipped) SDL_FreeSurface(shipped);
    return kSize * kSize;
  }
  int differing = 0;
  for (int y = 0; y < kSize; ++y) {
    const auto* row = static_cast<const uint8_t*>(shipped->pixels) + y * shipped->pitch;
    for (int x = 0; x < kSize; ++x) {
      const uint8_t* a = &rendered[(y * kSize + x) * 4];
      const uint8_t* b = row + x * 4;
      bool visible = a[3] > 8 || b[3] > 8;
      for (int c = 0; c < 4; ++c)
        if ((c == 3 || visible) && std::abs(a[c] - b[c]) > kTolerance) {
          ++differing;
          break;
        }
    }
  }
  SDL_FreeSurface(shipped);
  return differing;
}

TEST(ItemIcons, AreTheRenderedItemModels) {
  testsupport::Harness h;
  app::content::RegisterItemModels();
  const char* writeTo = std::getenv("TARVEL_WRITE_ICONS");
  const std::filesystem::path shipped = std::filesystem::path(TARVEL_SOURCE_DIR) / "assets" / "Icons";
  for (const app::content::ItemModel& model : app::content::ItemModels()) {
    std::vector<uint8_t> rgba = RenderModel(h, model.name);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(kSize * kSize * 4)) << model.name;
    if (writeTo && *writeTo) {
      std::filesystem::create_directories(writeTo);
      std::string file = (std::filesystem::path(writeTo) / (std::string(model.name) + ".png")).string();
      EXPECT_EQ(sdl::WritePng(file, kSize, kSize, rgba), "") << file;
      continue;
    }
    std::string file = (shipped / (std::string(model.name) + ".png")).string();
    EXPECT_LE(Differing(rgba, file), kMostDiffering * kSize * kSize)
        << file << " is not the picture of its model; run tools/pictures/generate.py";
  }
}

}  // namespace
