// Checks the shipped game configuration against what the game expects of it.
// Reads the asset as plain JSON for now; the checks move onto the loader once
// it exists.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

json LoadShippedConfig() {
  std::ifstream in(std::string(TARVEL_SOURCE_DIR) + "/assets/Config/GameConfig.json");
  EXPECT_TRUE(in.is_open());
  return json::parse(in);
}

std::set<std::string> Keys(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

std::string TemplateName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class ShippedEconomy : public ::testing::Test {
 protected:
  json config = LoadShippedConfig();
  const json& items = config.at("listItem");
  const json& speed = config.at("listUpgradeLiftingSpeed");
  const json& earning = config.at("listUpgradeEarningScale");
};

}  // namespace

TEST_F(ShippedEconomy, HasExactlyTheMembersOfTheConfigurationRecords) {
  EXPECT_EQ(Keys(config), (std::set<std::string>{"timeWaiting", "timeLifting", "listItem", "strengthPerSizeBody",
                                                 "ratioScaleBody", "listUpgradeLiftingSpeed",
                                                 "listUpgradeEarningScale"}));
  for (const auto& item : items) {
    EXPECT_EQ(Keys(item), (std::set<std::string>{"id", "priceCoin", "strength", "obPrefab", "icon"})) << item;
  }
  for (const json* track : {&speed, &earning}) {
    for (const auto& step : *track) EXPECT_EQ(Keys(step), (std::set<std::string>{"value", "priceCoin"})) << step;
  }
}

TEST_F(ShippedEconomy, ItemIdsAreTheirPositionsAndTheStarterIsFree) {
  ASSERT_GE(items.size(), 30u);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].at("id").get<int32_t>(), static_cast<int32_t>(i));
  EXPECT_EQ(items[0].at("priceCoin").get<int64_t>(), 0);
}

TEST_F(ShippedEconomy, EachItemCostsAndLiftsMoreThanTheOneBefore) {
  for (size_t i = 1; i < items.size(); ++i) {
    EXPECT_GT(items[i].at("priceCoin").get<int64_t>(), items[i - 1].at("priceCoin").get<int64_t>()) << i;
    EXPECT_GT(items[i].at("strength").get<int64_t>(), items[i - 1].at("strength").get<int64_t>()) << i;
  }
  EXPECT_GT(items[0].at("strength").get<int64_t>(), 0);
}

TEST_F(ShippedEconomy, EveryItemHasAModelTemplateAndAnIconWithDistinctDisplayNames) {
  std::set<std::string> names;
  for (const auto& item : items) {
    const std::string model = item.at("obPrefab").get<std::string>();
    const std::string icon = item.at("icon").get<std::string>();
    std::string name = TemplateName(model);
    ASSERT_FALSE(name.empty()) << item;
    EXPECT_FALSE(TemplateName(icon).empty()) << item;
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    EXPECT_TRUE(names.insert(name).second) << "two items would both be called " << name;
  }
}

TEST_F(ShippedEconomy, BothTracksHaveTenStepsOrMoreAfterAFreeStartingStep) {
  for (const json* track : {&speed, &earning}) {
    ASSERT_GE(track->size(), 11u);
    EXPECT_EQ((*track)[0].at("priceCoin").get<int64_t>(), 0);
    for (size_t k = 1; k < track->size(); ++k) {
      EXPECT_GT((*track)[k].at("priceCoin").get<int64_t>(), (*track)[k - 1].at("priceCoin").get<int64_t>()) << k;
    }
  }
}

TEST_F(ShippedEconomy, LiftingGetsFasterFromAboutOneSecondToAQuarter) {
  EXPECT_NEAR(speed.front().at("value").get<float>(), 1.0f, 0.05f);
  EXPECT_NEAR(speed.back().at("value").get<float>(), 0.25f, 0.03f);
  for (size_t k = 1; k < speed.size(); ++k) {
    EXPECT_LT(speed[k].at("value").get<float>(), speed[k - 1].at("value").get<float>()) << k;
    EXPECT_GT(speed[k].at("value").get<float>(), 0.0f) << k;
  }
}

TEST_F(ShippedEconomy, EarningScaleRisesFromOneToAboutFive) {
  EXPECT_EQ(earning.front().at("value").get<float>(), 1.0f);
  EXPECT_NEAR(earning.back().at("value").get<float>(), 5.0f, 0.5f);
  for (size_t k = 1; k < earning.size(); ++k) {
    EXPECT_GT(earning[k].at("value").get<float>(), earning[k - 1].at("value").get<float>()) << k;
  }
}

TEST_F(ShippedEconomy, PhaseLengthsAndGrowthConstantsArePositive) {
  EXPECT_GT(config.at("timeWaiting").get<float>(), 0.0f);
  EXPECT_GT(config.at("timeLifting").get<float>(), 0.0f);
  EXPECT_GT(config.at("strengthPerSizeBody").get<int64_t>(), 0);
  EXPECT_GT(config.at("ratioScaleBody").get<float>(), 0.0f);
}

// The body scale is (strength / strengthPerSizeBody + 1) ^ (1 / ratioScaleBody).
TEST_F(ShippedEconomy, TheBodyGrowsVisiblyEarlyAndStaysInFrameLate) {
  const float perSize = static_cast<float>(config.at("strengthPerSizeBody").get<int64_t>());
  const float ratio = config.at("ratioScaleBody").get<float>();
  const auto scale = [&](int64_t strength) { return std::pow(static_cast<float>(strength) / perSize + 1, 1 / ratio); };
  // Saving up for the first item takes the body past the first animation threshold (1.2).
  EXPECT_GT(scale(items[1].at("priceCoin").get<int64_t>()), 1.2f);
  // Saving up for the last item at the starting earning factor stays below 8 times the start.
  EXPECT_LT(scale(items.back().at("priceCoin").get<int64_t>()), 8.0f);
}
