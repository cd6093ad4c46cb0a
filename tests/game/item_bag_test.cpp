// The bag popup and its cells, made from the authored templates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/item_bag.hpp"
#include "game/popup_bag.hpp"
#include "game_ui_fixture.hpp"
#include "param_names.hpp"
#include "platform/core/transform.hpp"
#include "services/remote_config.hpp"

namespace {

using testsupport::PrintTo;

using gametest::GameUiTest;

// Tests prepare the record with Own, then call Open and work on the popup through bag and Cell.
// Own writes the record's fields directly instead of going through UseItem, so it belongs before
// Open, when there are no cells yet that would have to follow the change.
class Bag : public GameUiTest {
 protected:
  // The player owns `owned` (item 0 always) and has `equipped` on.
  void Own(const std::vector<int32_t>& owned, int32_t equipped) {
    // Nothing here checks for duplicates, so callers list an id once and leave out item 0.
    for (int32_t id : owned) Data().listItemUnlock.push_back({id});
    Data().itemIdUsed = equipped;
  }
  void Open() {
    // The pointer is fetched again at each opening, because closing destroys the popup and an
    // older pointer would dangle.
    bag = PopupBag::INSTANCE();
    bag->Show({});
    h.Seconds(0.35);  // the grow animation, and the end of the frame that removes template cells
  }
  // Collects the cells in the order of the grid's children; children without an ItemBag are
  // skipped, so they do not shift the positions.
  std::vector<ItemBag*> Cells() const {
    std::vector<ItemBag*> cells;
    for (engine::Transform* child : bag->gridParent->transform->children())
      if (auto* cell = child->gameObject->GetComponent<ItemBag>()) cells.push_back(cell);
    return cells;
  }
  // Uses the item id as a position. This holds because the test configuration numbers its items 0
  // to 4 in order; at() throws for an id that has no cell.
  ItemBag& Cell(int32_t id) const { return *Cells().at(id); }
  static engine::Color Background(const ItemBag& cell) { return cell.imgBg->color; }

  PopupBag* bag = nullptr;
};

}  // namespace

TEST_F(Bag, HasOneCellPerItemInConfigurationOrder) {
  Open();
  const std::vector<ItemBag*> cells = Cells();
  ASSERT_EQ(cells.size(), GameConfig::INSTANCE->listItem.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i]->item()->id, static_cast<int32_t>(i));
    EXPECT_EQ(TextOf(cells[i]->textName), GameConfig::INSTANCE->listItem[i].name());
  }
  // Item 3 costs 300000, which the cell shortens.
  EXPECT_EQ(TextOf(Cell(3).textPrice), "300K");
}

// With item 1 equipped, the details show its name, strength 3 and price 100 before any tap, yet no
// cell has the highlight colour: the shown item and the picked cell are separate things.
TEST_F(Bag, OpensOnTheEquippedItemWithNothingPicked) {
  Own({1, 2}, 1);
  Open();
  EXPECT_EQ(bag->selectedItem()->id, 1);
  EXPECT_EQ(TextOf(bag->textName), "Apple");
  EXPECT_EQ(TextOf(bag->textStrength), "Strength 3");
  EXPECT_EQ(TextOf(bag->textPrice), "100");
  EXPECT_TRUE(Shown(bag->equiped));
  for (ItemBag* cell : Cells()) EXPECT_NE(Background(*cell), cell->colorSelect);
}

namespace {

// Next is the item right after the equipped one, not the first one still to buy. With items 1 and
// 2 owned and item 1 equipped, item 2 is OwnedAndNext and item 3 is Locked, although item 3 is the
// first the player lacks.
enum class CellState { Equipped, Owned, Next, OwnedAndNext, Locked };

struct CellCase {
  const char* name;
  std::vector<int32_t> owned;
  int32_t equipped;
  int32_t cell;
  CellState state;
};

class BagCell : public Bag, public ::testing::WithParamInterface<CellCase> {};

}  // namespace

TEST_P(BagCell, ShowsItsStateByColourMarkersAndWhetherItCanBePicked) {
  Own(GetParam().owned, GetParam().equipped);
  Open();
  const ItemBag& cell = Cell(GetParam().cell);
  const CellState state = GetParam().state;

  // Colour alone does not tell the states apart: Next and OwnedAndNext share one colour, Owned and
  // Locked another. The markers checked below make the difference.
  const engine::Color expected = state == CellState::Equipped                                     ? cell.colorEquipped
                                 : state == CellState::Next || state == CellState::OwnedAndNext ? cell.colorNextUnlock
                                                                                                 : cell.colorNormal;
  EXPECT_EQ(Background(cell), expected);
  // The equipped item is owned as well, but it shows the selected marker in place of the owner
  // marker.
  EXPECT_EQ(Shown(cell.selected), state == CellState::Equipped);
  EXPECT_EQ(Shown(cell.owner), state == CellState::Owned || state == CellState::OwnedAndNext);
  EXPECT_EQ(Shown(cell.price), state == CellState::Next) << "an owned item shows no price";
  EXPECT_EQ(Shown(cell.locked), state == CellState::Locked);
  // A locked cell takes the tap too, to say what unlocks it.
  EXPECT_TRUE(Shown(cell.btnSelect));
  EXPECT_TRUE(cell.btnSelect->interactable);
}

INSTANTIATE_TEST_SUITE_P(
    States, BagCell,
    ::testing::Values(CellCase{"NewPlayersStarter", {}, 0, 0, CellState::Equipped},
                      CellCase{"NewPlayersNextItem", {}, 0, 1, CellState::Next},
                      CellCase{"NewPlayersLaterItem", {}, 0, 2, CellState::Locked},
                      CellCase{"OwnedBeforeTheEquippedOne", {1, 2}, 1, 0, CellState::Owned},
                      CellCase{"OwnedAfterAnOlderEquippedOne", {1, 2}, 1, 2, CellState::OwnedAndNext},
                      CellCase{"OwnedAndNotNext", {1, 2, 3}, 1, 3, CellState::Owned},
                      CellCase{"LockedPastTheNext", {1, 2}, 1, 3, CellState::Locked}),
    testsupport::CaseName());

TEST_F(Bag, PickingMovesTheHighlightAndFillsTheDetails) {
  Own({1}, 1);
  Open();
  Tap(Cell(0).btnSelect);
  // Item 0 is owned but not equipped, so it takes the highlight; the equipped cell further down
  // does not.
  EXPECT_EQ(Background(Cell(0)), Cell(0).colorSelect);
  EXPECT_EQ(TextOf(bag->textName), "Feather");

  Tap(Cell(2).btnSelect);
  // Item 0 is neither equipped nor next, so it falls back to the normal colour. Item 2 follows the
  // equipped item 1 and later falls back to the next-unlock colour instead.
  EXPECT_EQ(Background(Cell(0)), Cell(0).colorNormal) << "the earlier pick lets go";
  EXPECT_EQ(Background(Cell(2)), Cell(2).colorSelect);
  EXPECT_EQ(TextOf(bag->textStrength), "Strength 10");
  EXPECT_EQ(TextOf(bag->textPrice), "1000");
  EXPECT_TRUE(Shown(bag->btnBuyCoin));
  EXPECT_FALSE(Shown(bag->btnEquip));

  Tap(Cell(1).btnSelect);
  EXPECT_EQ(Background(Cell(1)), Cell(1).colorEquipped) << "the equipped item keeps its colour when picked";
  EXPECT_EQ(Background(Cell(2)), Cell(2).colorNextUnlock);

  // Item 2 is the next one, so item 4 is locked. The details must still show Apple from the tap
  // before.
  Tap(Cell(4).btnSelect);
  EXPECT_EQ(TextOf(bag->textName), "Apple") << "a locked cell cannot be picked";
}

// Equipping from the popup refreshes the cells but not the buttons of the detail panel, so the
// equip button stays and the equipped marker stays hidden. Buying, tested below, updates both.
TEST_F(Bag, EquipChangesTheCellsButLeavesTheDetailPanelAsItWas) {
  Own({1}, 1);
  Open();
  Tap(Cell(0).btnSelect);
  ASSERT_TRUE(Shown(bag->btnEquip));
  Tap(bag->btnEquip);

  EXPECT_EQ(Data().itemIdUsed, 0);
  EXPECT_EQ(Background(Cell(0)), Cell(0).colorEquipped);
  EXPECT_TRUE(Shown(Cell(0).selected));
  EXPECT_TRUE(Shown(Cell(1).owner));
  EXPECT_FALSE(Shown(Cell(1).price)) << "item 1 is next again, but owned: not for sale";
  EXPECT_TRUE(Shown(bag->btnEquip));
  EXPECT_FALSE(Shown(bag->equiped));
}

TEST_F(Bag, BuyingWithExactlyThePriceLeavesNoCoinsAndEquipsTheItem) {
  SetCoins(99);
  Open();
  Tap(Cell(1).btnSelect);
  Tap(bag->btnBuyCoin);
  // One coin short of the price of 100: the tap takes nothing and unlocks nothing.
  EXPECT_EQ(Data().coin, 99);
  EXPECT_FALSE(Data().IsUnlocked(1));

  // The popup stays open and item 1 stays picked, so the second tap tries the same purchase with
  // the new balance: 100 - 100 leaves 0.
  SetCoins(100);
  Tap(bag->btnBuyCoin);
  EXPECT_EQ(Data().coin, 0);
  EXPECT_TRUE(Data().IsUnlocked(1));
  EXPECT_EQ(Data().itemIdUsed, 1);
  EXPECT_EQ(Background(Cell(1)), Cell(1).colorEquipped);
  EXPECT_TRUE(Shown(Cell(1).selected));
  // Item 2 was locked while item 0 was equipped; with item 1 equipped it is next and shows its
  // price.
  EXPECT_TRUE(Shown(Cell(2).price));
  EXPECT_FALSE(Shown(bag->btnBuyCoin));
  EXPECT_TRUE(Shown(bag->equiped));
}

namespace {
struct LimitCase {
  const char* name;
  int64_t limit;
  bool shown;
};
class BagRewardedButton : public Bag, public ::testing::WithParamInterface<LimitCase> {};
}  // namespace

TEST_P(BagRewardedButton, IsOfferedUpToTheRemoteLimit) {
  // Set before the popup opens, so the details filled by the tap below already see this limit. The
  // limit is inclusive: a price of 1000 passes at 1000 and fails at 999.
  Tarvel::RemoteConfig::CONFIG.maxPriceCoinToGetSkinByRewarded = GetParam().limit;
  Own({1}, 1);
  Open();
  Tap(Cell(2).btnSelect);  // priced 1000
  EXPECT_EQ(Shown(bag->btnBuyRewarded), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Limits, BagRewardedButton,
                         ::testing::Values(LimitCase{"AtThePrice", 1000, true}, LimitCase{"OneBelow", 999, false}),
                         testsupport::CaseName());

TEST_F(Bag, RewardedBuyUnlocksThePickedItemOnlyWhenTheAdIsWatched) {
  Open();
  Tap(Cell(1).btnSelect);
  Tap(bag->btnBuyRewarded);
  // FinishRewarded returns false when no ad is waiting, so the assertion also proves that the tap
  // asked for one.
  ASSERT_TRUE(ads->FinishRewarded(false));
  EXPECT_FALSE(Data().IsUnlocked(1));

  // An ad that was not earned leaves the pick and the button in place, so the same item can be
  // tried again.
  Tap(bag->btnBuyRewarded);
  ASSERT_TRUE(ads->FinishRewarded(true));
  EXPECT_TRUE(Data().IsUnlocked(1));
  EXPECT_EQ(Data().itemIdUsed, 1);
  EXPECT_TRUE(Shown(bag->equiped));
}

TEST_F(Bag, ClosingDestroysItAndTheNextOpeningBuildsItAfresh) {
  Open();
  Tap(Cell(1).btnSelect);
  Tap(bag->btnClose);
  // Closing takes some time; the popup counts as gone only after it.
  h.Seconds(0.3);
  EXPECT_FALSE(PopupBag::IsAwake());

  Open();
  // Item 1 was picked before closing, but item 0 is the equipped one, and a new popup starts from
  // that.
  EXPECT_EQ(bag->selectedItem()->id, 0) << "nothing of the last opening is kept";
  EXPECT_EQ(Cells().size(), GameConfig::INSTANCE->listItem.size());
}
