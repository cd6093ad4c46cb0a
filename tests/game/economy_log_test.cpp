// The economy's events as the studio receives them: each event's name and
// pairs, through the SDK's fan-out logger, and the game's purchases and
// upgrades logging them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/economy_log.hpp"
#include "game/game_controller.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_upgrade.hpp"
#include "game_ui_fixture.hpp"
#include "game/item_bag.hpp"
#include "harness.hpp"
#include "platform/core/game_object.hpp"
#include "telemetry/i_logger.hpp"
#include "telemetry/tarvel_logger.hpp"
#include "telemetry/tarvel_sdk.hpp"

using Tarvel::ObjectArray;

namespace {

// A back-end on the logger's object that keeps each event as its name and
// its pairs' texts.
struct RecordingLogger : engine::Behaviour, Tarvel::ILogger {
  // One entry per Log call, in the order of the calls. Names and values of the pairs stay in one
  // flat list of texts, so a test compares plain strings and sees a swapped pair.
  std::vector<std::pair<std::string, std::vector<std::string>>> events;
  void Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) override {
    std::vector<std::string> texts;
    // An event logged without parameters reads as an empty array and is still kept, with an empty
    // list of texts.
    for (const auto& value : parameters.value_or(ObjectArray{})) texts.push_back(value.Text());
    events.emplace_back(eventName, std::move(texts));
  }
  // Ad revenue and purchase reports are dropped, so they can't mix with the events a test expects.
  void LogAdRevenue(const std::string&, double, const std::string&, const std::optional<ObjectArray>&) override {}
  void LogIAP(const std::string&, double, const std::string&, const std::optional<std::string>&,
              const std::optional<ObjectArray>&) override {}
};

class EconomyLogTest : public ::testing::Test {
 protected:
  // The recorder has to sit on the same object as TarvelLogger to be handed the events. The object
  // belongs to the harness; `recorder` is just a borrowed pointer to its component.
  EconomyLogTest() {
    h.Build([&] {
      auto* go = engine::GameObject::Create("Sdk");
      go->AddComponent<Tarvel::TarvelLogger>();
      recorder = go->AddComponent<RecordingLogger>();
      return go;
    });
    // Set by hand, since these tests don't run the SDK's start-up. Without it EconomyLog drops
    // what it is given.
    Tarvel::TarvelSdk::isInitialized = true;
  }
  // The flag is static and outlives the fixture, so it is lowered again for the tests that follow.
  ~EconomyLogTest() override { Tarvel::TarvelSdk::isInitialized = false; }

  testsupport::Harness h;
  RecordingLogger* recorder = nullptr;
};

using Event = std::pair<std::string, std::vector<std::string>>;

}  // namespace

TEST_F(EconomyLogTest, EachEventCarriesItsPairsAsTexts) {
  struct Case {
    std::function<void()> log;
    std::vector<Event> expected;
  };
  // Two rules show in the numbers. `item_reached` follows a purchase whose id is above the last
  // argument: 3 against 2 logs it, 1 against 4 does not. `best_height` gives one event for each
  // multiple of five feet above the old best and up to the new one: 3 to 12 passes 5 and 10, while
  // 10 to 15 gives 15 alone because 10 was reached before.
  const Case cases[] = {
      {[] { EconomyLog::Sell(1234, 617); }, {{"sell", {"strength", "1234", "coins", "617"}}}},
      {[] { EconomyLog::ItemBought(3, 500, EconomyLog::Paid::Coins, 2); },
       {{"item_bought", {"item_id", "3", "price", "500", "paid", "coins"}}, {"item_reached", {"item_id", "3"}}}},
      {[] { EconomyLog::ItemBought(1, 30, EconomyLog::Paid::Ad, 4); },
       {{"item_bought", {"item_id", "1", "price", "30", "paid", "ad"}}}},
      {[] { EconomyLog::Upgrade("lifting_speed", 4, 1200, EconomyLog::Paid::Coins); },
       {{"upgrade", {"track", "lifting_speed", "level", "4", "price", "1200", "paid", "coins"}}}},
      {[] { EconomyLog::Upgrade("earning_scale", 2, 300, EconomyLog::Paid::Ad); },
       {{"upgrade", {"track", "earning_scale", "level", "2", "price", "300", "paid", "ad"}}}},
      {[] { EconomyLog::BestHeight(3, 12); }, {{"best_height", {"feet", "5"}}, {"best_height", {"feet", "10"}}}},
      {[] { EconomyLog::BestHeight(10, 15); }, {{"best_height", {"feet", "15"}}}},
      {[] { EconomyLog::BestHeight(12, 14); }, {}},
      {[] { EconomyLog::BestHeight(12, 12); }, {}},
      {[] { EconomyLog::OfflineGrant(900, 120, true); },
       {{"offline_grant", {"strength", "900", "minutes", "120", "doubled", "true"}}}},
  };
  for (const Case& c : cases) {
    // The recorder keeps adding to its list, so each case starts from an empty one.
    recorder->events.clear();
    c.log();
    EXPECT_EQ(recorder->events, c.expected) << (c.expected.empty() ? "none" : c.expected[0].first);
  }
}

TEST_F(EconomyLogTest, NothingIsLoggedBeforeTheSdkStartUpHasRun) {
  // Undoes what the fixture's constructor set.
  Tarvel::TarvelSdk::isInitialized = false;
  EconomyLog::Sell(1, 1);
  // With the flag up this call would log 5, 10, 15 and 20 feet, so an empty list here comes from
  // the flag and not from the range.
  EconomyLog::BestHeight(0, 20);
  EXPECT_TRUE(recorder->events.empty());
}

namespace {

// The game's screen with the SDK's logger and a back-end that keeps what
// it is given.
class EconomyEvents : public gametest::GameUiTest {
 protected:
  // The base class goes first because the object is built in the harness of the running game
  // screen. TearDown goes the other way round and lowers the flag before the screen is taken down.
  void SetUp() override {
    GameUiTest::SetUp();
    h.Build([&] {
      auto* go = engine::GameObject::Create("Sdk");
      go->AddComponent<Tarvel::TarvelLogger>();
      recorder = go->AddComponent<RecordingLogger>();
      return go;
    });
    Tarvel::TarvelSdk::isInitialized = true;
  }
  void TearDown() override {
    Tarvel::TarvelSdk::isInitialized = false;
    GameUiTest::TearDown();
  }
  template <class Popup>
  Popup* Open() {
    Popup* popup = Popup::INSTANCE();
    popup->Show({});
    h.Seconds(0.35);  // the grow animation
    return popup;
  }
  // The events logged since the last call.
  std::vector<Event> Taken() { return std::exchange(recorder->events, {}); }

  RecordingLogger* recorder = nullptr;
};

}  // namespace

TEST_F(EconomyEvents, PurchasesAndUpgradesAreLoggedWithTheirPriceAndHowTheyWerePaid) {
  PopupBag* bag = Open<PopupBag>();
  // Finds a cell by its place among the grid's children that carry an ItemBag, which takes the
  // place to equal the item's id. Other children are skipped, and an id past the last cell makes
  // `at` throw instead of reading beyond the list.
  auto cell = [&](int32_t id) {
    std::vector<ItemBag*> cells;
    for (engine::Transform* child : bag->gridParent->transform->children())
      if (auto* c = child->gameObject->GetComponent<ItemBag>()) cells.push_back(c);
    return cells.at(id);
  };
  SetCoins(100);
  // Drops whatever opening the popup and setting the coins may have logged, so the next check sees
  // the purchase alone.
  Taken();
  Tap(cell(1)->btnSelect);
  Tap(bag->btnBuyCoin);
  EXPECT_EQ(Taken(), (std::vector<Event>{{"item_bought", {"item_id", "1", "price", "100", "paid", "coins"}},
                                         {"item_reached", {"item_id", "1"}}}));
  Tap(cell(2)->btnSelect);
  Tap(bag->btnBuyRewarded);
  // The item is granted when the ad ends with its reward, so the event is expected after this call
  // and not after the tap. The coin price is logged even though an ad paid for it.
  ASSERT_TRUE(ads->FinishRewarded(true));
  EXPECT_EQ(Taken(), (std::vector<Event>{{"item_bought", {"item_id", "2", "price", "1000", "paid", "ad"}},
                                         {"item_reached", {"item_id", "2"}}}));
  bag->Close();
  h.Seconds(0.5);

  PopupUpgrade* upgrade = Open<PopupUpgrade>();
  SetCoins(50);
  Taken();
  Tap(upgrade->btnUpgradeLiftingSpeedCoin);
  // The level is the one reached, not the one left: the first step bought on a track logs 1. The
  // other track counts for itself and logs 1 as well.
  EXPECT_EQ(Taken(), (std::vector<Event>{{"upgrade", {"track", "lifting_speed", "level", "1", "price", "50", "paid", "coins"}}}));
  Tap(upgrade->btnUpgradeEarningScaleRewarded);
  ASSERT_TRUE(ads->FinishRewarded(true));
  EXPECT_EQ(Taken(), (std::vector<Event>{{"upgrade", {"track", "earning_scale", "level", "1", "price", "100", "paid", "ad"}}}));
  Tap(upgrade->btnUpgradeLiftingSpeedRewarded);
  ASSERT_TRUE(ads->FinishRewarded(false));
  EXPECT_TRUE(Taken().empty()) << "an ad closed early buys nothing";
}

// A sale logs the strength sold and the coins it gave; selling nothing logs
// nothing.
TEST_F(EconomyEvents, ASaleLogsTheStrengthSoldAndTheCoinsItGave) {
  GameController* controller = Build([] {
    auto* go = engine::GameObject::Create("GameController");
    return go->AddComponent<GameController>();
  });
  Taken();
  // Nothing is carried yet, so this press covers the sale of zero.
  controller->OnBtnSellClick();
  EXPECT_TRUE(Taken().empty());
  Data().UpdateStrength(120);
  // The payment is measured from the balance instead of written out, so the expected event holds
  // at whatever earning factor applies.
  const int64_t coinsBefore = Data().coin;
  controller->OnBtnSellClick();
  const std::string coins = std::to_string(Data().coin - coinsBefore);
  EXPECT_EQ(Taken(), (std::vector<Event>{{"sell", {"strength", "120", "coins", coins}}}));
}
