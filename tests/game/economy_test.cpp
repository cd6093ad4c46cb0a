// Checks the shipped game configuration, loaded by the game's own loader,
// against what the game expects of it. Loading alone already proves the ids
// are their positions, both tracks have a step and every phase length and
// growth constant is positive: GameConfig::Init refuses anything else.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "game/game_config.hpp"
#include "platform/core/paths.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/resources.hpp"

namespace {

std::set<std::string> Keys(const engine::json::Value& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

class ShippedEconomy : public ::testing::Test {
 protected:
  static const GameConfig& LoadShipped() {
    engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
    GameConfig::Init();
    engine::Paths::Reset();
    return GameConfig::INSTANCE ? *GameConfig::INSTANCE : NOT_LOADED;
  }

  void SetUp() override { ASSERT_NE(GameConfig::INSTANCE, nullptr) << "the shipped asset did not load"; }

  inline static const GameConfig NOT_LOADED;
  const GameConfig& config = LoadShipped();
  const std::vector<ItemConfig>& items = config.listItem;
  const std::vector<UpgradeStepConfig>& speed = config.listUpgradeLiftingSpeed;
  const std::vector<UpgradeStepConfig>& earning = config.listUpgradeEarningScale;
};

}  // namespace

// The loader ignores members it does not know and leaves missing ones at
// their defaults, so a misspelt member would pass unnoticed without this.
TEST_F(ShippedEconomy, HasExactlyTheMembersOfTheConfigurationRecords) {
  engine::Paths::SetAssetsDirectory(std::string(TARVEL_SOURCE_DIR) + "/assets");
  const auto raw = engine::json::Parse(engine::Resources::LoadText(GameConfig::RESOURCE_PATH).value());
  engine::Paths::Reset();

  EXPECT_EQ(Keys(raw), Keys(engine::json::ToValue(GameConfig{})));
  const auto itemKeys = Keys(engine::json::ToValue(ItemConfig{}));
  const auto stepKeys = Keys(engine::json::ToValue(UpgradeStepConfig{}));
  for (const auto& item : raw.at("listItem")) EXPECT_EQ(Keys(item), itemKeys) << item;
  for (const char* track : {"listUpgradeLiftingSpeed", "listUpgradeEarningScale"}) {
    for (const auto& step : raw.at(track)) EXPECT_EQ(Keys(step), stepKeys) << step;
  }
}

TEST_F(ShippedEconomy, HasThirtyItemsOrMoreAndTheStarterIsFree) {
  ASSERT_GE(items.size(), 30u);
  EXPECT_EQ(items[0].priceCoin, 0);
}

TEST_F(ShippedEconomy, EachItemCostsAndLiftsMoreThanTheOneBefore) {
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_GT(items[i].priceCoin, items[i - 1].priceCoin) << i;
    EXPECT_GT(items[i].strength, items[i - 1].strength) << i;
  }
  EXPECT_GT(items[0].strength, 0);
}

TEST_F(ShippedEconomy, EveryItemHasAModelTemplateAndAnIconWithDistinctDisplayNames) {
  std::set<std::string> names;
  for (const auto& item : items) {
    EXPECT_EQ(item.obPrefab.rfind("Models/", 0), 0u) << item.obPrefab;
    EXPECT_EQ(item.icon.rfind("Icons/", 0), 0u) << item.icon;
    EXPECT_TRUE(names.insert(item.name()).second) << "two items would both be called " << item.name();
  }
}

TEST_F(ShippedEconomy, BothTracksHaveTenStepsOrMoreAfterAFreeStartingStep) {
  for (const auto* track : {&speed, &earning}) {
    ASSERT_GE(track->size(), 11u);
    EXPECT_EQ((*track)[0].priceCoin, 0);
    for (size_t k = 1; k < track->size(); ++k) EXPECT_GT((*track)[k].priceCoin, (*track)[k - 1].priceCoin) << k;
  }
}

TEST_F(ShippedEconomy, LiftingGetsFasterFromAboutOneSecondToAQuarter) {
  EXPECT_NEAR(speed.front().value, 1.0f, 0.05f);
  EXPECT_NEAR(speed.back().value, 0.25f, 0.03f);
  for (size_t k = 1; k < speed.size(); ++k) EXPECT_LT(speed[k].value, speed[k - 1].value) << k;
}

TEST_F(ShippedEconomy, EarningScaleRisesFromOneToAboutFive) {
  EXPECT_EQ(earning.front().value, 1.0f);
  EXPECT_NEAR(earning.back().value, 5.0f, 0.5f);
  for (size_t k = 1; k < earning.size(); ++k) EXPECT_GT(earning[k].value, earning[k - 1].value) << k;
}

// The body scale is (strength / strengthPerSizeBody + 1) ^ (1 / ratioScaleBody).
TEST_F(ShippedEconomy, TheBodyGrowsVisiblyEarlyAndStaysInFrameLate) {
  const float perSize = static_cast<float>(config.strengthPerSizeBody);
  const float ratio = config.ratioScaleBody;
  const auto scale = [&](int64_t strength) { return std::pow(static_cast<float>(strength) / perSize + 1, 1 / ratio); };
  // Saving up for the first item takes the body past the first animation threshold (1.2).
  EXPECT_GT(scale(items[1].priceCoin), 1.2f);
  // Saving up for the last item at the starting earning factor stays below 8 times the start.
  EXPECT_LT(scale(items.back().priceCoin), 8.0f);
}
