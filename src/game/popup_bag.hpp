// The bag: every item of the game in a grid of cells, and a detail panel for
// the picked one with its actions (equip an owned item, buy it with coins,
// or get it for a rewarded advertisement). The buy button is greyed out while
// the coins do not suffice; a tap on it then buys nothing and says in the
// toast how many coins are missing. Built afresh at every opening,
// since closing destroys it. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "framework/base_popup.hpp"
#include "game/game_config.hpp"
#include "game/item_bag.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

class PopupBag : public TarvelCommon::BasePopup<PopupBag> {
 public:
  static constexpr const char* PREFAB_PATH = "Prefabs/Popup/PopupBag";
  static constexpr const char* PLACEMENT_BUY_REWARDED = "Game_PopupBag_BtnBuyRewarded";

  engine::Ref<engine::GameObject> gridParent;
  // Template path of the cell; one copy per item goes under gridParent.
  std::string itemBagPrefab;
  engine::Ref<engine::Image> iconItem;
  engine::Ref<engine::Text> textName;
  engine::Ref<engine::Text> textStrength;
  engine::Ref<engine::Text> textPrice;
  engine::Ref<engine::GameObject> equiped;
  engine::Ref<engine::Button> btnEquip;
  engine::Ref<engine::Button> btnBuyCoin;
  engine::Ref<engine::Button> btnBuyRewarded;
  engine::Ref<engine::Button> btnClose;
  // The buy button's face, by whether the coins suffice.
  engine::Color colorBuy = engine::Color::Hex(0x2EAD5B);
  engine::Color colorBuyDisabled = engine::Color::Hex(0x6B7280);

  void Awake() override;

  void SelectItem(const ItemConfig& itemConfig, ItemBag* itemBag);

  const std::optional<ItemConfig>& selectedItem() const { return itemConfigSelected; }

 protected:
  void PopupShowBegin() override {}
  void PopupShowComplete() override {}

 private:
  void BuildGrid();
  void DisplayInfo();
  void OnBtnEquipClick();
  void OnBtnBuyCoinClick();
  void OnBtnBuyRewardedClick();

  std::optional<ItemConfig> itemConfigSelected;
  engine::Ref<ItemBag> itemBagSelected;
};
TARVEL_PREFAB(PopupBag, PopupBag::PREFAB_PATH, 100);
