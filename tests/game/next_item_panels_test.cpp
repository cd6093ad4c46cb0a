// The next-item panels, the floating strength texts and the coin flight, as
// the game scene builds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/content/panels.hpp"
#include "game/coin_fly.hpp"
#include "game/game_controller.hpp"
#include "game/view_next_item.hpp"
#include "game/view_show_text_fx.hpp"
#include "game_ui_fixture.hpp"
#include "param_names.hpp"
#include "platform/core/transform.hpp"
#include "services/remote_config.hpp"

namespace {

using testsupport::PrintTo;

using gametest::GameUiTest;

// Builds both panels on the bare test canvas, without the controller that fills them in play.
// Equipping an item therefore does not refill the panels here: a test calls LoadItems after it.
// Coin changes do reach the panels by themselves, through the record.
class NextItemPanels : public GameUiTest {
 protected:
  void SetUp() override {
    // Must come first: canvas is null until the base fixture has set it, and both builders hang
    // their panel on it.
    GameUiTest::SetUp();
    next = Build([&] { return app::content::BuildNextItemPanel(canvas->transform); });
    next2 = Build([&] { return app::content::BuildNextItem2Panel(canvas->transform); });
  }

  // What the controller does when it loads the items.
  void LoadItems() {
    // The panels are filled from the item equipped at this moment, which is why EquipAndLoad
    // equips first.
    const int32_t id = Data().itemIdUsed;
    next->InitItem(GameConfig::INSTANCE->GetNextItemConfig(id));
    next2->InitItem(GameConfig::INSTANCE->GetNextItemConfig2(id));
  }
  void EquipAndLoad(int32_t id) {
    Equip(id);
    LoadItems();
  }
  // Not the opposite of CannotBuy: for an owned item both buttons are hidden and both checks are
  // false. Tests therefore expect one of them to be true rather than the other to be false.
  bool CanBuy() const { return Shown(next->btnBuyCoin) && !Shown(next->btnBuyCoinDisable); }
  bool CannotBuy() const { return !Shown(next->btnBuyCoin) && Shown(next->btnBuyCoinDisable); }

  ViewNextItem* next = nullptr;
  ViewNextItem2* next2 = nullptr;
};

}  // namespace

// The fresh record has item 0 equipped, so the panels show items 1 and 2.
TEST_F(NextItemPanels, ShowTheTwoItemsAfterTheEquippedOne) {
  LoadItems();

  EXPECT_EQ(TextOf(next->textItemName), "Apple");
  EXPECT_EQ(TextOf(next->textItemStrength), "3");
  // The price is written on both the active and the greyed-out button, as a coin change swaps
  // which one is visible.
  EXPECT_EQ(TextOf(next->textPriceCoin), "100");
  EXPECT_EQ(TextOf(next->textPriceCoinDisable), "100");
  EXPECT_EQ(next->imgIcon->sprite()->path, "Icons/apple");
  EXPECT_EQ(next->imgIcon->rectTransform()->rect().size(), (engine::Vector2{64, 48}));

  EXPECT_EQ(TextOf(next2->textItemName), "Brick");
  EXPECT_EQ(TextOf(next2->textItemStrength), "10");
  EXPECT_EQ(TextOf(next2->textPriceCoin), "Locked") << "the second panel keeps its authored price text";
}

TEST_F(NextItemPanels, BuyButtonIsShownFromExactlyThePriceAndFollowsTheBalance) {
  SetCoins(99);
  LoadItems();
  EXPECT_TRUE(CannotBuy());

  SetCoins(100);
  EXPECT_TRUE(CanBuy()) << "a coin change alone updates the pair";
  // Checks the way back too: falling to 99 again must bring the greyed-out button back.
  SetCoins(99);
  EXPECT_TRUE(CannotBuy());
}

TEST_F(NextItemPanels, ShowTheCoinsStillMissingWhileTheBalanceFallsShort) {
  // The label shows price minus balance, for example 100 - 57 = 43. The last case comes after two
  // that hide the label, so it also checks that the label returns.
  const struct {
    int64_t coins;
    const char* missing;  // null: hidden
  } cases[] = {{0, "Need 100 more"}, {57, "Need 43 more"}, {99, "Need 1 more"},
               {100, nullptr},          {5000, nullptr},       {1, "Need 99 more"}};
  LoadItems();
  for (const auto& c : cases) {
    SetCoins(c.coins);  // the coin change alone updates it
    EXPECT_EQ(Shown(next->textMissing), c.missing != nullptr) << c.coins;
    if (c.missing) {
      EXPECT_EQ(TextOf(next->textMissing), c.missing) << c.coins;
    }
  }

  // With no coins the label would read 100 again if ownership were not taken into account.
  SetCoins(0);
  // Unlocking also equips the item, so the next line goes back to item 0 to have Apple offered as
  // next.
  Data().UnlockItem(1);
  EquipAndLoad(0);  // the next item, Apple, is owned: nothing to pay
  EXPECT_FALSE(Shown(next->textMissing));
}

namespace {
struct RewardedCase {
  const char* name;
  int32_t equipped;  // the next item is the one after it
  bool marketingBuild;
  bool shown;
};
class RewardedBuyButton : public NextItemPanels, public ::testing::WithParamInterface<RewardedCase> {};
}  // namespace

TEST_P(RewardedBuyButton, IsShownUpToTheRemoteLimitOrInAMarketingBuild) {
  // Stands for the scene's controller; made inactive, so it never starts.
  engine::GameObject* holder = engine::GameObject::Create("Controller");
  holder->SetActive(false);
  auto* controller = holder->AddComponent<GameController>();
  controller->isMarketingBuild = GetParam().marketingBuild;
  // Set by hand because the inactive controller never runs its own start. It is cleared at the
  // end, so that later tests do not find a controller that belonged to this one.
  GameController::INSTANCE = controller;

  EquipAndLoad(GetParam().equipped);
  // An EXPECT, so that a failure still lets the test go on to clear the instance.
  EXPECT_EQ(Shown(next->btnBuyRewarded), GetParam().shown);
  GameController::INSTANCE = nullptr;
}

// With item 2 equipped the next item costs 300000, exactly the default limit, and is offered. With
// item 3 equipped it costs 300001 and is offered only in a marketing build.
INSTANTIATE_TEST_SUITE_P(
    Prices, RewardedBuyButton,
    ::testing::Values(RewardedCase{"PricedAtTheLimit", 2, false, true},
                      RewardedCase{"PricedOneAbove", 3, false, false},
                      RewardedCase{"PricedOneAboveInAMarketingBuild", 3, true, true}),
    testsupport::CaseName());

TEST_F(NextItemPanels, BuyingWithExactlyThePriceLeavesNoCoinsAndEquipsTheItem) {
  SetCoins(99);
  LoadItems();
  Tap(next->btnBuyCoinDisable);
  EXPECT_EQ(Data().coin, 99) << "the greyed-out button does nothing";
  EXPECT_EQ(Data().itemIdUsed, 0);

  // The coin change alone swaps the buttons, so the active one can be tapped without loading the
  // items again.
  SetCoins(100);
  Tap(next->btnBuyCoin);
  EXPECT_EQ(Data().coin, 0);
  EXPECT_TRUE(Data().IsUnlocked(1));
  EXPECT_EQ(Data().itemIdUsed, 1);
}

TEST_F(NextItemPanels, RewardedBuyUnlocksOnlyWhenTheAdIsWatched) {
  LoadItems();
  Tap(next->btnBuyRewarded);
  ASSERT_TRUE(ads->FinishRewarded(false));
  EXPECT_EQ(Data().itemIdUsed, 0);
  // The interstitial belongs to the unlock, so an ad that was not earned brings none.
  EXPECT_EQ(ads->interstitialsShown, 0);

  Tap(next->btnBuyRewarded);
  // The interstitial after the unlock is spaced from the start of the
  // rewarded ad, so it shows only after a long enough ad.
  h.Seconds(31);
  ASSERT_TRUE(ads->FinishRewarded(true));
  EXPECT_TRUE(Data().IsUnlocked(1));
  EXPECT_EQ(Data().itemIdUsed, 1);
  EXPECT_EQ(Data().coin, 0) << "no coins are taken";
  EXPECT_EQ(ads->interstitialsShown, 1);
}

TEST_F(NextItemPanels, HiddenForTheLastItemAndNotShownAgainByALaterItem) {
  // Item 4 is the last one: it fills the first panel and leaves nothing for the second.
  EquipAndLoad(3);
  EXPECT_TRUE(Shown(engine::Ref<engine::GameObject>(next->gameObject)));
  EXPECT_FALSE(Shown(engine::Ref<engine::GameObject>(next2->gameObject))) << "no item after next";

  EquipAndLoad(4);
  EXPECT_FALSE(Shown(engine::Ref<engine::GameObject>(next->gameObject)));
  EXPECT_EQ(next->item()->id, 4) << "the earlier item is kept";

  // Going back to item 0 gives both panels an item again. They take it, as the item checks below
  // show, but do not make themselves visible.
  EquipAndLoad(0);
  EXPECT_FALSE(Shown(engine::Ref<engine::GameObject>(next->gameObject)));
  EXPECT_FALSE(Shown(engine::Ref<engine::GameObject>(next2->gameObject)));
  EXPECT_EQ(next->item()->id, 1) << "filled while hidden";
  EXPECT_EQ(next2->item()->id, 2);
}

// ---------------------------------------------------------------------------
// Floating strength texts

namespace {
// Uses a pool of three entries, small enough for a test to go round it and see an entry reused.
class StrengthTexts : public GameUiTest {
 protected:
  void SetUp() override {
    GameUiTest::SetUp();
    pool = Build([&] { return app::content::BuildTextFxPool(canvas->transform, 3); });
  }
  ItemTextFx& Entry(int i) { return *pool->listTextFxStrength.at(i).Get(); }

  ViewShowTextFx* pool = nullptr;
};
}  // namespace

TEST_F(StrengthTexts, UseTheEntriesInTurnSoTheFourthLiftReusesTheFirst) {
  // No frame runs between the calls, so the first text is still showing when the fourth call takes
  // its entry: +1 becomes +40, and the index moves on to 1.
  for (int64_t gained : {1, 2, 3, 40}) pool->ShowStrengthFx(gained);
  EXPECT_EQ(TextOf(Entry(0).textValue), "+40");
  EXPECT_EQ(TextOf(Entry(1).textValue), "+2");
  EXPECT_EQ(TextOf(Entry(2).textValue), "+3");
  EXPECT_EQ(pool->nextIndex(), 1);
}

TEST_F(StrengthTexts, StartNearTheOriginRiseFiftyInOneSecondAndHide) {
  std::set<float> xs;
  for (int i = 0; i < 30; ++i) {
    // Taken before the call, which moves the index on to the following entry.
    ItemTextFx& entry = Entry(pool->nextIndex());
    pool->ShowStrengthFx(1);
    // Read before any frame runs, while the text has not begun to rise.
    const engine::Vector3 start = entry.transform->localPosition();
    EXPECT_LE(std::abs(start.x), 200.f);
    EXPECT_LE(std::abs(start.y), 300.f);
    xs.insert(start.x);
    EXPECT_TRUE(entry.gameObject->activeSelf());

    h.Seconds(0.5);
    EXPECT_TRUE(entry.gameObject->activeSelf()) << "still rising";
    // 1.05 s in total, just past the one second of the rise, so the text must be hidden and stand
    // 50 above its start.
    h.Seconds(0.55);
    EXPECT_FALSE(entry.gameObject->activeSelf());
    EXPECT_NEAR(entry.transform->localPosition().x, start.x, 1e-3);
    EXPECT_NEAR(entry.transform->localPosition().y, start.y + 50, 1e-3);
  }
  // Thirty random draws may repeat a value now and then, so the check asks for more than 20
  // different ones, not 30.
  EXPECT_GT(xs.size(), 20u) << "the starting point is drawn anew each time";
}

// Two showing texts a label's height apart or more never run into each
// other, however fast the lifts come ("+28" beside "+28" read "+2828"); when
// the field is full the oldest text gives way.
TEST_F(StrengthTexts, ShowingTextsStayALabelsHeightApartAtAnyPace) {
  // Measured on the first entry and used for all three.
  const float labelHeight = Entry(0).textValue->rectTransform()->rect().height;
  // A text shows for one second, so at 0.9 s between lifts two texts overlap only briefly, while
  // at 0.02 s the lifts come much faster than three entries can finish. Twelve lifts take the pool
  // round four times at each pace.
  for (const double gap : {0.9, 0.5, 0.3, 0.1, 0.02}) {
    for (int i = 0; i < 12; ++i) {
      pool->ShowStrengthFx(28);
      h.Seconds(gap);
      int showing = 0;
      for (int a = 0; a < 3; ++a) {
        // A hidden entry keeps its last position, which must not count as a collision.
        if (!Entry(a).IsShowing()) continue;
        ++showing;
        for (int b = a + 1; b < 3; ++b) {
          if (!Entry(b).IsShowing()) continue;
          // Only the vertical distance is measured: texts this far apart cannot touch, wherever
          // they start sideways.
          const float dy = std::abs(Entry(a).transform->localPosition().y - Entry(b).transform->localPosition().y);
          EXPECT_GE(dy, labelHeight) << "entries " << a << " and " << b << ", one every " << gap << " s";
        }
      }
      // The longest gap, 0.9 s, is shorter than the one second a text shows, so the latest one
      // must still be visible.
      EXPECT_GE(showing, 1) << "the newest text shows";
    }
  }
}

// ---------------------------------------------------------------------------
// Coin flight

namespace {
// The two end points are created before the coin flight, which is built from them, and the sound
// manager is there so that TimesPlayed can count the coin sound.
class CoinFlight : public GameUiTest {
 protected:
  void SetUp() override {
    GameUiTest::SetUp();
    MakeSounds();
    from = Point("From", {-200, -500});
    to = Point("To", {200, 560});
    fly = Build([&] { return app::content::BuildCoinFly(canvas->transform, from, to, 4); });
  }
  engine::GameObject* Point(const char* name, engine::Vector2 at) {
    return app::content::kit::Node(name, canvas->transform, {{0.5f, 0.5f}, at, {10, 10}});
  }
  // A coin is active from its start until it lands, so the active coins are those in flight.
  int CoinsInTheAir() const {
    int n = 0;
    for (const auto& coin : fly->listCoin) n += coin->activeSelf() ? 1 : 0;
    return n;
  }

  engine::GameObject* from = nullptr;
  engine::GameObject* to = nullptr;
  CoinFly* fly = nullptr;
};
}  // namespace

TEST_F(CoinFlight, CoinsGrowNearTheStartThenFlyToWhereTheEndIsThen) {
  fly->FlyCoin();
  EXPECT_EQ(CoinsInTheAir(), 4);
  EXPECT_EQ(TimesPlayed("CoinCollected"), 1);
  for (const auto& coin : fly->listCoin) {
    // Positions are compared with the start point before any frame runs: the coins are scattered
    // up to 50 sideways and 100 up or down, at scale zero.
    const engine::Vector3 p = coin->transform->position() - from->transform->position();
    EXPECT_LE(std::abs(p.x), 50.f);
    EXPECT_LE(std::abs(p.y), 100.f);
    EXPECT_EQ(coin->transform->localScale(), engine::Vector3::Zero());
  }

  h.Seconds(0.1);
  to->transform->SetPosition({150, 600, 0});  // the end point moves before the coins head for it
  // 0.85 s after the start, when all four coins have landed.
  h.Seconds(0.75);
  EXPECT_EQ(CoinsInTheAir(), 0);
  // Landed coins are inactive but keep their last position and scale, so both can still be read.
  // The position must be the moved end point, not the one the flight was built with.
  for (const auto& coin : fly->listCoin) {
    EXPECT_NEAR(coin->transform->position().x, 150, 1e-3);
    EXPECT_NEAR(coin->transform->position().y, 600, 1e-3);
    const float s = coin->transform->localScale().x;
    EXPECT_TRUE(s >= 0.6f && s <= 1.f) << s;
  }
}

TEST_F(CoinFlight, ASaleWhileCoinsStillFlyShowsNoNewCoinsAndPlaysNoSound) {
  fly->FlyCoin();
  // Half a second in, the coins of the first sale are still flying, so the second call must change
  // nothing.
  h.Seconds(0.5);
  fly->FlyCoin();
  EXPECT_EQ(TimesPlayed("CoinCollected"), 1);

  h.Seconds(0.35);  // 0.85 s after the first sale: its coins have landed
  EXPECT_EQ(CoinsInTheAir(), 0);
  // With no coin left in the air, a sale shows coins and plays the sound again.
  fly->FlyCoin();
  EXPECT_EQ(CoinsInTheAir(), 4);
  EXPECT_EQ(TimesPlayed("CoinCollected"), 2);
}

TEST_F(NextItemPanels, AnOwnedItemOfferedAsNextIsEquippedNotSoldAgain) {
  // Far more than Apple's price of 100, so the balance alone would show the buy button; ownership
  // has to come first.
  SetCoins(5000);
  Data().UnlockItem(1);
  Data().UnlockItem(2);
  EquipAndLoad(0);  // back to the starter: the next item, Apple, is owned
  EXPECT_TRUE(Shown(next->owned));
  EXPECT_TRUE(Shown(next->btnEquip));
  EXPECT_FALSE(Shown(next->btnBuyCoin));
  EXPECT_FALSE(Shown(next->btnBuyCoinDisable));
  EXPECT_FALSE(Shown(next->btnBuyRewarded)) << "no ad for an item owned already";
  // 10 coins are short of the price, which for an item not owned would bring up the greyed-out
  // button.
  SetCoins(10);
  EXPECT_FALSE(Shown(next->btnBuyCoinDisable)) << "a coin change brings no price back";

  Tap(next->btnEquip);
  EXPECT_EQ(Data().itemIdUsed, 1);
  // Equipping an owned item costs nothing.
  EXPECT_EQ(Data().coin, 10);
  LoadItems();  // the controller's answer to the equip; item 2 is owned too
  EXPECT_TRUE(Shown(next->btnEquip));
  EXPECT_EQ(TextOf(next->textItemName), "Brick");
  EXPECT_EQ(TextOf(next2->textPriceCoin), "Locked") << "item 3 is not owned";
  // Item 0 again, so the second panel now offers item 2, which is owned.
  EquipAndLoad(0);
  EXPECT_EQ(TextOf(next2->textPriceCoin), "Owned") << "nor is an owned item called locked after it";
  EquipAndLoad(1);

  Data().UnlockItem(2);  // an unlock of an owned item only equips it
  // A second entry for item 2 would make the count 2.
  EXPECT_EQ(std::count_if(Data().listItemUnlock.begin(), Data().listItemUnlock.end(),
                          [](const ItemData& item) { return item.id == 2; }),
            1);

  // Item 3 costs 300000 and the balance is 10, so the greyed-out buy button returns and the owned
  // marker and equip button go away.
  EquipAndLoad(2);  // the next item, 3, is not owned: the panel sells it
  EXPECT_FALSE(Shown(next->owned));
  EXPECT_FALSE(Shown(next->btnEquip));
  EXPECT_TRUE(Shown(next->btnBuyCoinDisable));
}
