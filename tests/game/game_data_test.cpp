/*
 * Checks how the progress record changes in memory, in the store and in the events it pushes. A
 * listener notes every push together with what was stored at that moment, and the tests compare
 * the stored text with the record's current JSON to tell whether a save came before or after the
 * push. Coins and strength push first and then save, items save first and then push, and best
 * height and upgrades save without a push. GameData, GameConfig and the cached upgrade steps live
 * in static members, so the fixture sets the config before Init and clears them all afterwards.
 */
#include "game/game_data.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/anti_cheat_pref.hpp"
#include "framework/event_mono_behaviour.hpp"
#include "game/game_config.hpp"
#include "game/game_events.hpp"
#include "game/game_manager.hpp"
#include "harness.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"

namespace {

// The raw key under which AntiCheatPref keeps the "GameData" record. Tests use it to ask the store
// directly whether a record exists, or to delete it.
constexpr const char* STORE_KEY = "anticheat_GameData";

// The nullopt default keeps a missing record apart from one that was stored with empty text.
std::optional<std::string> StoredRecord() { return TarvelCommon::AntiCheatPref::GetString("GameData", std::nullopt); }

// One push as a handler saw it, with the stored record at that moment: the
// order of push and save shows in whether the change was stored yet.
struct Push {
  std::string name;
  bool isUnlockNewItem = false;
  std::optional<std::string> storedAtPush;
};

// Keeps pushes in the order they arrive, so a test can check their number, their names and the
// state of the store at each one.
class ProgressListener : public TarvelCommon::EventMonoBehaviour {
 public:
  void EventUpdateCoin(UpdateCoinEvent& e) { Record(e, false); }
  void EventUpdateStrength(UpdateStrengthEvent& e) { Record(e, false); }
  void EventUseItem(UseItemEvent& e) { Record(e, e.isUnlockNewItem); }

  std::vector<Push> pushes;

 private:
  // Reads the store while the handler is still running. Reading it after the call under test would
  // show the later save as well.
  void Record(TarvelCommon::BaseEvent& e, bool isUnlockNewItem) {
    pushes.push_back({e.messageName().value_or(""), isUnlockNewItem, StoredRecord()});
  }
};
// The event names here have to match the ones the events carry, or those pushes would go
// unrecorded.
TARVEL_EVENT_HANDLER(ProgressListener, EventUpdateCoin, "UPDATE_COIN", true);
TARVEL_EVENT_HANDLER(ProgressListener, EventUpdateStrength, "UPDATE_STRENGTH", true);
TARVEL_EVENT_HANDLER(ProgressListener, EventUseItem, "USE_ITEM", true);

// Every number of an item follows from its id: item 2 becomes {2, 200, 3, "Models/item2",
// "Icons/item2"}. Both tracks have steps 0 to 2, so level 3 is the first one past the end.
GameConfig FourItemsAndThreeStepTracks() {
  GameConfig config;
  for (int32_t id = 0; id < 4; ++id) {
    const std::string model = "item" + std::to_string(id);
    config.listItem.push_back({id, id * 100, id + 1, "Models/" + model, "Icons/" + model});
  }
  config.listUpgradeLiftingSpeed = {{1.0f, 0}, {0.8f, 10}, {0.6f, 20}};
  config.listUpgradeEarningScale = {{1.0f, 0}, {1.5f, 15}, {2.0f, 30}};
  return config;
}

class GameDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameConfig::INSTANCE = std::make_unique<GameConfig>(FourItemsAndThreeStepTracks());
    GameData::Init();
    listener = engine::GameObject::Create("Listener")->AddComponent<ProgressListener>();
  }
  // The cached steps are filled by upgrades and are static. Left in place, they would let a later
  // test find a step it never caused to be cached.
  void TearDown() override {
    GameData::INSTANCE.reset();
    GameConfig::INSTANCE.reset();
    GameManager::upgradeStepConfigLiftingSpeed.reset();
    GameManager::upgradeStepConfigEarningScale.reset();
  }

  // Looks INSTANCE up on each call, so it still reaches the current record after a test has called
  // Init a second time.
  GameData& data() { return *GameData::INSTANCE; }
  // The same JSON form that a save stores, so equality with StoredRecord() means that the store is
  // up to date.
  std::string InMemory() { return engine::json::ToJson(data()); }
  // So that a save shows even when it writes what was already stored.
  void ForgetStoredRecord() { engine::PrefStore::Default().DeleteKey(STORE_KEY); }
  // Saves the current state, then forgets what the listener saw so far.
  void Settle() {
    GameData::Save();
    listener->pushes.clear();
  }

  // The harness is a member, so it exists before SetUp runs and outlives TearDown, and with it the
  // listener's game object.
  testsupport::Harness h;
  ProgressListener* listener = nullptr;
};

}  // namespace

// --- A new record --------------------------------------------------------------

TEST_F(GameDataTest, ANewPlayerOwnsAndUsesTheStarterAndIsStoredOnlyOnTheFirstSave) {
  EXPECT_EQ(data().bestHeightFt, 7);
  EXPECT_TRUE(data().IsUnlocked(0));
  EXPECT_TRUE(data().IsUsed(0));
  // 99 and -1 are ids that no item in the config has; asking about them must simply give false.
  for (int32_t id : {1, 2, 3, 99, -1}) EXPECT_FALSE(data().IsUnlocked(id)) << id;
  EXPECT_FALSE(engine::PrefStore::Default().HasKey(STORE_KEY));

  GameData::Save();
  // The comparison is by text, so the order of the fields counts as well as their values.
  EXPECT_EQ(StoredRecord(),
            R"({"coin":0,"strength":0,"totalStrength":0,"listItemUnlock":[{"id":0}],"itemIdUsed":0,)"
            R"("bestHeightFt":7,"upgradeLiftingSpeed":0,"upgradeEarningScale":0})");
}

// --- Coins and strength: clamped at 0, push then save -----------------------------

TEST_F(GameDataTest, UpdateCoinClampsAtZeroPushesThenSaves) {
  struct Case {
    int64_t balance, dCoin, expected;
  };
  const Case cases[] = {
      {300, -500, 0},
      {300, -300, 0},
      {300, 200, 500},
      {300, 0, 300},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    // Assigned directly rather than through UpdateCoin, so setting up the case pushes nothing. In
    // the first row 300 - 500 gives -200, which is raised to 0.
    data().coin = c.balance;
    Settle();
    ForgetStoredRecord();

    data().UpdateCoin(c.dCoin);

    EXPECT_EQ(data().coin, c.expected) << c.balance << " + " << c.dCoin;
    ASSERT_EQ(listener->pushes.size(), 1u);
    EXPECT_EQ(listener->pushes[0].name, "UPDATE_COIN");
    EXPECT_EQ(listener->pushes[0].storedAtPush, std::nullopt) << "pushed before the save";
    EXPECT_EQ(StoredRecord(), InMemory()) << "saved after the push";
  }
}

TEST_F(GameDataTest, UpdateStrengthClampsAtZeroAndCountsOnlyGainsInTheTotal) {
  struct Case {
    int64_t strength, total, dStrength;
    int64_t expectedStrength, expectedTotal;
  };
  const Case cases[] = {
      {40, 100, -40, 0, 100},   // a sale removes the strength whole
      {40, 100, -100, 0, 100},  // clamped, and the total keeps its value
      {0, 0, 0, 0, 0},          // no change, still pushed and saved
      {10, 10, 25, 35, 35},
  };
  for (const Case& c : cases) {
    // Both fields are set by hand so that the total can differ from the strength. With 40 and 100,
    // a change of -100 leaves 0 and 100; with 10 and 10, a gain of 25 raises both to 35.
    data().strength = c.strength;
    data().totalStrength = c.total;
    Settle();
    ForgetStoredRecord();

    data().UpdateStrength(c.dStrength);

    EXPECT_EQ(data().strength, c.expectedStrength) << c.strength << " + " << c.dStrength;
    EXPECT_EQ(data().totalStrength, c.expectedTotal) << c.strength << " + " << c.dStrength;
    ASSERT_EQ(listener->pushes.size(), 1u);
    EXPECT_EQ(listener->pushes[0].name, "UPDATE_STRENGTH");
    EXPECT_EQ(listener->pushes[0].storedAtPush, std::nullopt) << "pushed before the save";
    EXPECT_EQ(StoredRecord(), InMemory()) << "saved after the push";
  }
}

TEST_F(GameDataTest, TwoGainsRaiseStrengthAndTotalByBoth) {
  data().UpdateStrength(25);
  data().UpdateStrength(25);
  EXPECT_EQ(data().strength, 50);
  EXPECT_EQ(data().totalStrength, 50);
  // Gains are not merged: each call sends its own push.
  EXPECT_EQ(listener->pushes.size(), 2u);
}

TEST_F(GameDataTest, AHandlerErrorSkipsTheSaveButKeepsTheChange) {
  struct Thrower : TarvelCommon::EventMonoBehaviour {
    void EventUpdateCoin(UpdateCoinEvent&) { throw std::runtime_error("handler failed"); }
  };
  // Registered by hand: a declaration would make every test's coin pushes throw.
  auto* thrower = engine::GameObject::Create("Thrower")->AddComponent<Thrower>();
  // AddEvent takes the address of this descriptor, so the static reference keeps it valid for as
  // long as the handler is registered.
  static const auto& method = TarvelCommon::HandlerMethodOf<&Thrower::EventUpdateCoin>("EventUpdateCoin");
  TarvelCommon::EventManager::AddEvent("UPDATE_COIN", thrower, &method);
  Settle();
  const std::optional<std::string> stored = StoredRecord();

  // The coins are raised before the push and saved after it, so the exception leaves 50 in memory
  // while the store keeps the text from before.
  EXPECT_THROW(data().UpdateCoin(50), std::runtime_error);
  EXPECT_EQ(data().coin, 50);
  EXPECT_EQ(StoredRecord(), stored);

  // Again with nothing read from the store between the save and the throw:
  // the store makes the saved text later, from the record as it was saved.
  Settle();
  // InMemory() does not touch the store, so the saved text has not been asked for when the record
  // changes again. The saved record holds 50 coins and memory goes on to 75; text made from the
  // live record would wrongly show 75.
  const std::string saved = InMemory();
  EXPECT_THROW(data().UpdateCoin(25), std::runtime_error);
  EXPECT_EQ(data().coin, 75);
  EXPECT_EQ(StoredRecord(), saved);
  // Takes the throwing handler out again so that no later coin push reaches it.
  TarvelCommon::EventManager::RemoveEvent("UPDATE_COIN", thrower);
}

TEST_F(GameDataTest, EnoughCoinIncludesTheExactBalance) {
  data().coin = 300;
  EXPECT_TRUE(data().EnoughCoin(299));
  EXPECT_TRUE(data().EnoughCoin(300));
  EXPECT_FALSE(data().EnoughCoin(301));
}

// --- Best height ----------------------------------------------------------------

TEST_F(GameDataTest, UpdateHeightFtStoresOnlyANewBest) {
  struct Case {
    int64_t heightFt;
    bool isNewBest;
    int64_t best;
  };
  const Case cases[] = {
      {7, false, 7},  // equal to the best
      {6, false, 7},
      {8, true, 8},   // one greater
      {30, true, 30},
  };
  // The rows build on each other: the best starts at 7 and carries over, so 8 is a new best and 30
  // is then measured against 8.
  for (const Case& c : cases) {
    ForgetStoredRecord();
    EXPECT_EQ(data().UpdateHeightFt(c.heightFt), c.isNewBest) << c.heightFt;
    EXPECT_EQ(data().bestHeightFt, c.best) << c.heightFt;
    EXPECT_EQ(engine::PrefStore::Default().HasKey(STORE_KEY), c.isNewBest) << "saved only for a new best";
  }
  EXPECT_TRUE(listener->pushes.empty());
}

// --- Items: save then push ------------------------------------------------------------

TEST_F(GameDataTest, UnlockItemEquipsSavesThenPushesANewUnlock) {
  // An unlock stores the record before the push, the reverse of the coin order, so a handler that
  // reads the store already finds the new item there.
  data().UnlockItem(2);

  EXPECT_TRUE(data().IsUnlocked(2));
  EXPECT_TRUE(data().IsUsed(2));
  ASSERT_EQ(listener->pushes.size(), 1u);
  EXPECT_EQ(listener->pushes[0].name, "USE_ITEM");
  EXPECT_TRUE(listener->pushes[0].isUnlockNewItem);
  EXPECT_EQ(listener->pushes[0].storedAtPush, InMemory()) << "saved before the push";
}

TEST_F(GameDataTest, UnlockItemOfAnOwnedIdAddsNoSecondEntryAndStillCountsAsNew) {
  data().UnlockItem(1);
  // Equips another item first, so that the second unlock of item 1 has to equip it again and the
  // check below means something.
  data().UseItem(0);
  listener->pushes.clear();

  data().UnlockItem(1);

  int entries = 0;
  // The comparison adds 1 for a match and 0 otherwise, which counts the entries for item 1.
  for (const ItemData& item : data().listItemUnlock) entries += item.id == 1;
  EXPECT_EQ(entries, 1);
  EXPECT_TRUE(data().IsUsed(1));
  EXPECT_TRUE(data().IsUnlocked(1));
  ASSERT_EQ(listener->pushes.size(), 1u);
  EXPECT_TRUE(listener->pushes[0].isUnlockNewItem);
}

TEST_F(GameDataTest, UseItemEquipsSavesThenPushesWithoutANewUnlock) {
  data().UnlockItem(3);
  listener->pushes.clear();

  // Item 3 stays owned; only the equipped id moves back to 0. The push carries no new-unlock flag,
  // which sets it apart from UnlockItem.
  data().UseItem(0);

  EXPECT_TRUE(data().IsUsed(0));
  EXPECT_FALSE(data().IsUsed(3));
  ASSERT_EQ(listener->pushes.size(), 1u);
  EXPECT_EQ(listener->pushes[0].name, "USE_ITEM");
  EXPECT_FALSE(listener->pushes[0].isUnlockNewItem);
  EXPECT_EQ(listener->pushes[0].storedAtPush, InMemory()) << "saved before the push";
}

TEST_F(GameDataTest, TheNextUnlockIsCountedFromTheEquippedItem) {
  struct Case {
    int32_t equipped;
    std::optional<int32_t> next;
  };
  const Case cases[] = {{0, 1}, {2, 3}, {3, std::nullopt}};  // the last item has no next
  data().UnlockItem(3);  // the most expensive owned item does not matter
  for (const Case& c : cases) {
    data().itemIdUsed = c.equipped;
    // The ids run from one below the first item to one past the last. Comparing an id with an
    // empty optional gives false, so with item 3 equipped every id, 4 included, must be refused.
    for (int32_t id = -1; id <= 4; ++id) EXPECT_EQ(data().IsNextUnlock(id), id == c.next) << c.equipped << "/" << id;
  }
}

// --- Upgrades ------------------------------------------------------------------------

TEST_F(GameDataTest, UpgradesSaveAndRefreshTheCachedStepWithoutPushing) {
  struct Case {
    int32_t levelAfter;
    float liftingPhase, earningFactor;
  };
  const Case cases[] = {
      {1, 0.8f, 1.5f},
      {2, 0.6f, 2.0f},
      {3, 0.6f, 2.0f},  // past the end of the track: the last step
  };
  // Levels carry over from row to row. The third upgrade still raises the stored level to 3, but
  // the track ends at index 2, so the cached step stays at 0.6 and 2.0.
  for (const Case& c : cases) {
    ForgetStoredRecord();
    data().UpgradeLiftingSpeed();
    EXPECT_EQ(data().upgradeLiftingSpeed, c.levelAfter);
    ASSERT_TRUE(GameManager::upgradeStepConfigLiftingSpeed.has_value());
    // Exact comparison of floats works here because the config and the cases use the same
    // literals.
    EXPECT_EQ(GameManager::upgradeStepConfigLiftingSpeed->value, c.liftingPhase) << c.levelAfter;
    EXPECT_EQ(StoredRecord(), InMemory());

    ForgetStoredRecord();
    data().UpgradeEarningScale();
    EXPECT_EQ(data().upgradeEarningScale, c.levelAfter);
    ASSERT_TRUE(GameManager::upgradeStepConfigEarningScale.has_value());
    EXPECT_EQ(GameManager::upgradeStepConfigEarningScale->value, c.earningFactor) << c.levelAfter;
    EXPECT_EQ(StoredRecord(), InMemory());
  }
  EXPECT_TRUE(listener->pushes.empty());
}

// --- Stored records ---------------------------------------------------------------------

TEST_F(GameDataTest, ASavedRecordLoadsWithTheSameValuesFromANewStore) {
  // The values are chosen to differ where fields could be mixed up: strength ends at 50 but its
  // total at 56, item 1 is equipped though 2 was unlocked last, and the two upgrade levels are 1
  // and 2.
  data().UpdateCoin(1234);
  data().UpdateStrength(56);
  data().UpdateStrength(-6);
  data().UnlockItem(1);
  data().UnlockItem(2);
  data().UseItem(1);
  data().UpdateHeightFt(42);
  data().UpgradeLiftingSpeed();
  data().UpgradeEarningScale();
  data().UpgradeEarningScale();
  const std::string saved = InMemory();

  // Init then has to read what reached the file, not what the closed store still held in memory.
  engine::PrefStore::CloseDefault();  // as a new process would open it
  GameData::Init();

  EXPECT_EQ(InMemory(), saved);
  EXPECT_EQ(data().listItemUnlock.size(), 3u) << "no second entry for item 0";
}

// The store's own thread makes the record's text from the saves while the
// game goes on changing and saving it (the tsan preset runs this).
TEST(GameDataSaving, TheStoresThreadMakesTheRecordsTextWhileTheGameSavesAndReadsIt) {
  testsupport::Harness h;
  GameConfig::INSTANCE = std::make_unique<GameConfig>(FourItemsAndThreeStepTracks());
  // With a flush delay of 1 ms the store's thread writes many times during the loop, so its work
  // overlaps with the changes. The store is opened before Init so that the record uses it from the
  // start.
  engine::PrefStore::OpenDefault(h.dataDir() / "prefs.db",
                                 engine::PrefStore::Options{.flushDelay = std::chrono::milliseconds(1)});
  GameData::Init();
  GameData& data = *GameData::INSTANCE;
  for (int i = 1; i <= 3000; ++i) {
    data.UpdateStrength(1);
    if (i % 10 == 0) data.UpdateCoin(i);
    // Gives items 1, 2, 3, 0, 1, 2, 3 at i = 400 to 2800, so the list of owned items grows during
    // the run and the equipped id keeps changing.
    if (i % 400 == 0) data.UnlockItem(i / 400 % 4);
    // Reading the record back every 97 rounds makes the game's thread ask for the text too, at
    // points that shift against the other two intervals.
    if (i % 97 == 0) {
      ASSERT_EQ(StoredRecord(), engine::json::ToJson(data)) << i;
    }
  }
  // Taken before the store closes and Init runs again; the reference above is not used after that.
  const std::string last = engine::json::ToJson(data);
  engine::PrefStore::CloseDefault();  // flushes
  GameData::Init();
  EXPECT_EQ(engine::json::ToJson(*GameData::INSTANCE), last);
  // This test has no fixture, so it clears the static record and config itself.
  GameData::INSTANCE.reset();
  GameConfig::INSTANCE.reset();
}

TEST_F(GameDataTest, RecordsWithRepeatedStarterEntriesLoadAsStored) {
  const char* stored =
      R"({"coin":5,"strength":0,"totalStrength":9,"listItemUnlock":[{"id":0},{"id":0},{"id":2},{"id":0}],)"
      R"("itemIdUsed":2,"bestHeightFt":12,"upgradeLiftingSpeed":1,"upgradeEarningScale":0})";
  // Written through AntiCheatPref, so the text takes the same route as a real save and loads as a
  // genuine record.
  TarvelCommon::AntiCheatPref::SetString("GameData", stored);

  GameData::Init();

  // Loading neither removes the repeated entries nor reorders them; the text comes back unchanged.
  EXPECT_EQ(InMemory(), stored);
  EXPECT_TRUE(data().IsUnlocked(0));
  EXPECT_TRUE(data().IsUnlocked(2));
}

TEST_F(GameDataTest, ARecordWithoutTheStarterEntryGainsIt) {
  TarvelCommon::AntiCheatPref::SetString("GameData", R"({"listItemUnlock":[{"id":3}],"itemIdUsed":3})");
  GameData::Init();
  ASSERT_EQ(data().listItemUnlock.size(), 2u);
  // The starter is added at the end, after the stored item 3, and adding it leaves the equipped
  // item alone.
  EXPECT_EQ(data().listItemUnlock[1].id, 0);
  EXPECT_TRUE(data().IsUsed(3));
}

TEST_F(GameDataTest, DamagedValuesLoadAsUsableOnesWithAnErrorLine) {
  TarvelCommon::AntiCheatPref::SetString(
      "GameData", R"({"coin":-5,"strength":-1,"itemIdUsed":17,"upgradeLiftingSpeed":-2,"upgradeEarningScale":4})");
  // Cleared before Init so that the error lines found below can only come from this load.
  h.log().Clear();

  GameData::Init();

  EXPECT_EQ(data().coin, 0);
  EXPECT_EQ(data().strength, 0);
  // 17 is no id in the four-item config, so the starter is equipped instead.
  EXPECT_EQ(data().itemIdUsed, 0);
  EXPECT_EQ(data().upgradeLiftingSpeed, 0);
  EXPECT_EQ(data().upgradeEarningScale, 4) << "a level past the end is valid: the track is complete";
  // Each repaired field must be named along with the bad value it had, as in "GameData: the stored
  // coin -5".
  for (const char* field : {"coin -5", "strength -1", "itemIdUsed 17", "upgradeLiftingSpeed -2"})
    EXPECT_TRUE(h.log().ContainsError(std::string("GameData: the stored ") + field)) << field;
}
