/*
 * Checks that registering the item models gives each configured item a prefab and an icon, that a
 * drawn icon really shows its model, and that icons are drawn only for an assets folder without
 * its own. Prefabs, pictures, the configuration and the assets folder are shared by the whole
 * process. The tests therefore choose the folder before they register anything, and empty the
 * registries when they finish.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/content/content.hpp"
#include "app/content/item_models.hpp"
#include "game/game_config.hpp"
#include "harness.hpp"
#include "platform/core/paths.hpp"
#include "platform/storage/pictures.hpp"
#include "platform/storage/resources.hpp"
#include "platform/world/shape.hpp"

namespace {

class ItemModels : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
    engine::Pictures::Clear();  // pictures other tests registered under the same paths
    GameConfig::Init();
    app::content::RegisterItemModels();
  }
  void TearDown() override {
    GameConfig::INSTANCE.reset();
    engine::Resources::ClearPrefabs();
    engine::Pictures::Clear();
  }
  // Made before SetUp and destroyed after TearDown, so the harness is there while models are
  // registered, instantiated and cleared.
  testsupport::Harness h;
};

}  // namespace

TEST_F(ItemModels, EveryConfiguredItemHasItsModelAndItsIcon) {
  for (const ItemConfig& item : GameConfig::INSTANCE->listItem) {
    // A missing prefab has to end the test here, since the next line instantiates it.
    ASSERT_TRUE(engine::Resources::HasPrefab(item.obPrefab)) << item.obPrefab;
    engine::GameObject* model = engine::Resources::Instantiate(item.obPrefab);
    EXPECT_EQ(model->name, engine::Resources::PrefabName(item.obPrefab));
    EXPECT_FALSE(model->GetComponentsInChildren<engine::Shape>().empty()) << item.obPrefab;
    std::shared_ptr<const engine::Picture> icon = engine::Pictures::Load(item.icon);
    ASSERT_TRUE(icon) << item.icon;
    EXPECT_EQ(icon->width, app::content::ICON_SIZE);
    EXPECT_EQ(icon->height, app::content::ICON_SIZE);
  }
}

TEST_F(ItemModels, EachIconShowsItsModelOverTheBackdrop) {
  constexpr int N = app::content::ICON_SIZE;
  for (const app::content::ItemModel& model : app::content::ItemModels()) {
    const std::vector<uint8_t> px = app::content::DrawIcon(model);
    ASSERT_EQ(px.size(), size_t(N * N * 4));
    // Pixels in the colours of the model's parts (outlines are darker).
    std::set<uint32_t> partColours;
    for (const app::content::ModelPart& part : model.parts) partColours.insert(part.color);
    int modelPixels = 0;
    // A pixel is four bytes, the last of them its opacity. The first three are packed in the form
    // of a part's colour, so 255, 128, 0 becomes 0xFF8000; fully transparent pixels do not count.
    for (size_t i = 0; i < px.size(); i += 4)
      if (px[i + 3] && partColours.count(uint32_t(px[i]) << 16 | uint32_t(px[i + 1]) << 8 | px[i + 2])) ++modelPixels;
    // More than a fiftieth of the area must be in the model's own colours: an icon 100 pixels wide
    // would need at least 201 of its 10,000.
    EXPECT_GT(modelPixels, N * N / 50) << model.name;
    // The corners stay clear of the round backdrop.
    EXPECT_EQ(px[3], 0) << model.name;
  }
}

// Stands outside the fixture because it registers twice, against two assets folders, and so does
// its own clean-up. With the shipped folder no icon may be registered, as the files serve; with an
// empty one each model needs a drawn icon.
TEST(ItemModelIcons, AreDrawnOnlyWhereTheAssetsShipNone) {
  testsupport::Harness h;
  engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
  engine::Pictures::Clear();
  app::content::RegisterItemModels();
  for (const app::content::ItemModel& model : app::content::ItemModels())
    EXPECT_FALSE(engine::Pictures::IsRegistered("Icons/" + std::string(model.name))) << model.name;

  testsupport::TempDir bare;
  engine::Paths::SetAssetsDirectory(bare.Path());
  app::content::RegisterItemModels();
  for (const app::content::ItemModel& model : app::content::ItemModels())
    EXPECT_TRUE(engine::Pictures::IsRegistered("Icons/" + std::string(model.name))) << model.name;
  engine::Resources::ClearPrefabs();
  engine::Pictures::Clear();
}
