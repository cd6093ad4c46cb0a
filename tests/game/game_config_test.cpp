/*
 * Checks the configuration's lookups and its loading separately. The lookups run on a small
 * configuration held in memory, with the player's track levels read from the global GameData
 * record. The loading tests write JSON into a temporary assets directory, call GameConfig::Init
 * and look at GameConfig::INSTANCE, the exception and the captured log. Those globals outlive a
 * test, so each fixture sets up what it uses and resets it afterwards.
 */
#include "game/game_config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "game/game_data.hpp"
#include "log_capture.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/json/json.hpp"
#include "test_paths.hpp"

namespace {

// Derives every member from the arguments so that items are easy to tell apart: Item(2, "book")
// gets the numbers 200 and 3 with "Models/book" and "Icons/book".
ItemConfig Item(int32_t id, const std::string& model) {
  return ItemConfig{id, id * 100, id + 1, "Models/" + model, "Icons/" + model};
}

// Three items and three-step tracks: the smallest shape with a first, a
// middle and a last entry.
GameConfig SmallConfig() {
  // This shape passes every check in Init: ids equal positions, paths are filled in and step
  // values are above 0. The refusal test relies on that, since each of its edits must break one
  // rule and no other.
  GameConfig config;
  config.listItem = {Item(0, "feather"), Item(1, "apple"), Item(2, "book")};
  config.listUpgradeLiftingSpeed = {{1.0f, 0}, {0.8f, 10}, {0.6f, 20}};
  config.listUpgradeEarningScale = {{1.0f, 0}, {2.0f, 15}, {3.0f, 30}};
  return config;
}

// Turns "nothing found" into -1, which is no item's id here, so one integer comparison covers both
// outcomes.
int32_t IdOf(const ItemConfig* item) { return item ? item->id : -1; }

// Position of `step` in `track`, or -1 for none.
int32_t PositionOf(const std::vector<UpgradeStepConfig>& track, const UpgradeStepConfig* step) {
  for (size_t k = 0; k < track.size(); ++k) {
    // Compares addresses, not values. A lookup that returned a copy of the right step would count
    // as -1, so this also checks that results point into the configuration's own list.
    if (&track[k] == step) return static_cast<int32_t>(k);
  }
  return -1;
}

class GameConfigLookups : public ::testing::Test {
 protected:
  // The track lookups take the player's level from this global record. A new one for each test
  // keeps levels from carrying over.
  void SetUp() override { GameData::INSTANCE = std::make_unique<GameData>(); }
  void TearDown() override { GameData::INSTANCE.reset(); }

  // Used directly, without going through GameConfig::INSTANCE or the loader.
  GameConfig config = SmallConfig();
};

}  // namespace

TEST_F(GameConfigLookups, ItemsAreFoundByIdAndTheNextOnesStopAtTheEnd) {
  struct Case {
    int32_t id;
    int32_t item, next, afterNext;  // -1: none
  };
  // Id 1 of three has a next item but none two places on. An unknown id has no neighbours either:
  // -1 does not give item 0 as its next, although 0 follows -1.
  const Case cases[] = {
      {0, 0, 1, 2},
      {1, 1, 2, -1},
      {2, 2, -1, -1},    // the last item has no next item
      {3, -1, -1, -1},   // unknown ids find nothing
      {-1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IdOf(config.GetItemConfig(c.id)), c.item) << "id " << c.id;
    EXPECT_EQ(IdOf(config.GetNextItemConfig(c.id)), c.next) << "id " << c.id;
    EXPECT_EQ(IdOf(config.GetNextItemConfig2(c.id)), c.afterNext) << "id " << c.id;
  }
}

TEST_F(GameConfigLookups, TrackStepsFollowThePlayersLevelAndStopAtTheLastStep) {
  struct Case {
    size_t steps;
    int32_t level;
    int32_t current, next;  // positions; -1: none
  };
  // The level is clamped into the track before it is used: level 5 on three steps gives position
  // 2, and level -1 gives position 0, whose next step is 1. There is always a current step, which
  // is why it comes back as a reference, while the next one is a pointer that is null at the end.
  const Case cases[] = {
      {3, 0, 0, 1},
      {3, 1, 1, 2},
      {3, 2, 2, -1},   // the last step: the track is complete
      {3, 5, 2, -1},   // beyond the end still gives the last step
      {1, 0, 0, -1},   // a one-step track never has a next step
      {1, 4, 0, -1},
      {3, -1, 0, 1},   // a damaged negative level counts as 0
  };
  for (const Case& c : cases) {
    // Shrinking to one step discards the others, and growing back to three adds default ones. That
    // does no harm, as only positions are compared. The pointers are fetched after the resize,
    // because it can move the steps.
    config.listUpgradeLiftingSpeed.resize(c.steps);
    config.listUpgradeEarningScale.resize(c.steps);
    // Different levels on the two tracks show that each reads its own.
    GameData::INSTANCE->upgradeLiftingSpeed = c.level;
    GameData::INSTANCE->upgradeEarningScale = 0;
    EXPECT_EQ(PositionOf(config.listUpgradeLiftingSpeed, &config.GetLiftingSpeed()), c.current) << c.level;
    EXPECT_EQ(PositionOf(config.listUpgradeLiftingSpeed, config.GetNextLiftingSpeed()), c.next) << c.level;
    // This track's level stayed at 0, so any other position means the lookup read the wrong
    // track's level.
    EXPECT_EQ(PositionOf(config.listUpgradeEarningScale, &config.GetEarningScale()), 0);

    GameData::INSTANCE->upgradeLiftingSpeed = 0;
    GameData::INSTANCE->upgradeEarningScale = c.level;
    EXPECT_EQ(PositionOf(config.listUpgradeEarningScale, &config.GetEarningScale()), c.current) << c.level;
    EXPECT_EQ(PositionOf(config.listUpgradeEarningScale, config.GetNextEarningScale()), c.next) << c.level;
    EXPECT_EQ(PositionOf(config.listUpgradeLiftingSpeed, &config.GetLiftingSpeed()), 0);
  }
}

TEST(GameConfigItem, NameIsTheTemplateNameWithACapitalFirstLetter) {
  // The name is what follows the slash, or the whole text if there is none. Only the first
  // character is raised: a digit stays as it is, and the second word of "iron bar" keeps its small
  // letter.
  const std::pair<const char*, const char*> cases[] = {
      {"Models/feather", "Feather"},
      {"Models/Anvil", "Anvil"},
      {"Models/9ball", "9ball"},
      {"Models/iron bar", "Iron bar"},
      {"dumbbell", "Dumbbell"},
  };
  for (const auto& [path, name] : cases) {
    ItemConfig item;
    item.obPrefab = path;
    EXPECT_EQ(item.name(), name) << path;
  }
}

// --- Loading ---------------------------------------------------------------

namespace {

class GameConfigInit : public ::testing::Test {
 protected:
  void SetUp() override {
    // Init looks for its asset below this directory, so the tests don't touch the shipped one. The
    // instance is cleared so that a non-null one afterwards must come from the test's own Init.
    engine::Paths::SetAssetsDirectory(assets.Path());
    GameConfig::INSTANCE.reset();
  }
  void TearDown() override {
    GameConfig::INSTANCE.reset();
    engine::Paths::Reset();
  }

  void WriteAsset(const std::string& text) {
    std::filesystem::create_directories(assets.Path() / "Config");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before Init reads it. A second call replaces the text.
    std::ofstream(assets.Path() / "Config" / "GameConfig.json") << text;
  }

  testsupport::TempDir assets;
  testsupport::LogCapture log;
};

}  // namespace

TEST_F(GameConfigInit, LoadsThePackagedAssetIntoInstance) {
  GameConfig authored = SmallConfig();
  // Both values differ from the defaults of 1 and 100, so a loader that skipped them would fail
  // the comparison below.
  authored.timeWaiting = 0.5f;
  authored.strengthPerSizeBody = 40;
  WriteAsset(engine::json::ToJson(authored));

  GameConfig::Init();

  ASSERT_NE(GameConfig::INSTANCE, nullptr);
  // Comparing the JSON of both covers all serialised members at once, without a comparison
  // operator on the records.
  EXPECT_EQ(engine::json::ToJson(*GameConfig::INSTANCE), engine::json::ToJson(authored));
  EXPECT_EQ(GameConfig::INSTANCE->GetItemConfig(2)->name(), "Book");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GameConfigInit, MembersLeftOutKeepTheirDefaults) {
  WriteAsset(R"({"listItem":[{"id":0,"obPrefab":"Models/feather","icon":"Icons/feather"}],
                 "listUpgradeLiftingSpeed":[{"value":1}],"listUpgradeEarningScale":[{"value":1}]})");
  GameConfig::Init();
  ASSERT_NE(GameConfig::INSTANCE, nullptr);
  EXPECT_EQ(GameConfig::INSTANCE->timeWaiting, 1.0f);
  EXPECT_EQ(GameConfig::INSTANCE->timeLifting, 1.0f);
  EXPECT_EQ(GameConfig::INSTANCE->strengthPerSizeBody, 100);
  EXPECT_EQ(GameConfig::INSTANCE->ratioScaleBody, 1.5f);
}

// Each case must fail in the same three ways: a GameConfigError, no instance, and a single logged
// error carrying the same problem text.
TEST_F(GameConfigInit, RefusesAnAssetTheGameCannotRunOnWithOneErrorNamingTheProblem) {
  struct Case {
    const char* problem;  // expected in the error
    std::optional<std::string> text;  // none: no asset at all
  };
  // Starts from a valid configuration each time and breaks one thing, so the error can have just
  // that cause.
  const auto edited = [](const std::function<void(GameConfig&)>& edit) {
    GameConfig config = SmallConfig();
    edit(config);
    return std::optional<std::string>(engine::json::ToJson(config));
  };
  // The first four fail before the content is checked: no file, broken JSON, a member of the wrong
  // type, and valid JSON that is not an object. The rest parse and break a rule. "Models/" counts
  // as no template because nothing follows the slash, and the track case uses step 2 to show that
  // the check goes beyond the first step.
  const Case cases[] = {
      {"not found among the packaged resources", std::nullopt},
      {"malformed JSON", std::string("{\"listItem\": [")},
      {"member 'listItem[1].id'", std::string(R"({"listItem":[{"id":0},{"id":"one"}]})")},
      {"malformed", std::string("[]")},
      {"listItem is empty", edited([](GameConfig& c) { c.listItem.clear(); })},
      {"listItem[1] has id 2; every item's id must be its position (1)",
       edited([](GameConfig& c) { c.listItem[1].id = 2; })},
      {"listItem[2] has no model template (obPrefab)", edited([](GameConfig& c) { c.listItem[2].obPrefab = ""; })},
      {"listItem[2] has no model template (obPrefab)",
       edited([](GameConfig& c) { c.listItem[2].obPrefab = "Models/"; })},
      {"listItem[0] has no icon", edited([](GameConfig& c) { c.listItem[0].icon = ""; })},
      {"listUpgradeLiftingSpeed is empty", edited([](GameConfig& c) { c.listUpgradeLiftingSpeed.clear(); })},
      {"listUpgradeEarningScale is empty", edited([](GameConfig& c) { c.listUpgradeEarningScale.clear(); })},
      {"timeWaiting is 0; it must be greater than 0", edited([](GameConfig& c) { c.timeWaiting = 0; })},
      {"timeLifting is -1; it must be greater than 0", edited([](GameConfig& c) { c.timeLifting = -1; })},
      {"listUpgradeLiftingSpeed[2].value is 0;",
       edited([](GameConfig& c) { c.listUpgradeLiftingSpeed[2].value = 0; })},
      {"strengthPerSizeBody is 0;", edited([](GameConfig& c) { c.strengthPerSizeBody = 0; })},
      {"ratioScaleBody is -1.5;", edited([](GameConfig& c) { c.ratioScaleBody = -1.5f; })},
  };
  for (const Case& c : cases) {
    // Removes the previous case's file, so a case without text really finds no asset.
    std::filesystem::remove_all(assets.Path() / "Config");
    if (c.text) WriteAsset(*c.text);
    log.Clear();

    try {
      GameConfig::Init();
      ADD_FAILURE() << "accepted an asset where " << c.problem;
    } catch (const GameConfigError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
    EXPECT_EQ(GameConfig::INSTANCE, nullptr) << c.problem;
    // Asserted, because the checks below read the first log line, which an empty log does not
    // have.
    ASSERT_EQ(log.Lines().size(), 1u) << c.problem;
    EXPECT_TRUE(log.ContainsError(c.problem)) << log.Texts().front();
    EXPECT_TRUE(log.ContainsError("GameConfig \"Config/GameConfig\"")) << log.Texts().front();
    EXPECT_TRUE(log.ContainsError("The game cannot run on this asset.")) << log.Texts().front();
  }
}
