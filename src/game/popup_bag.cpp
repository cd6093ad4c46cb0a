/*
 * Builds the grid of cells and runs the detail panel for the picked item. The pick is kept as a
 * copy in itemConfigSelected, which the panel and the actions read, and SelectItem replaces it and
 * redraws the panel. Equipping and buying go through the GameData record; a purchase is also
 * logged and the panel redrawn. The advertisement finishes in a callback that can outlive the
 * popup, so that path carries a Ref and the item's id.
 */
#include "game/popup_bag.hpp"

#include <type_traits>

#include "game/app_utils.hpp"
#include "game/economy_log.hpp"
#include "game/game_data.hpp"
#include "game/view_toast.hpp"
#include "platform/core/log.hpp"
#include "platform/storage/resources.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace {

// Takes a game object or a component, which is switched through the object it sits on. The branch
// is chosen at compile time, so a type needs only the members its own branch uses.
template <class T>
void SetShown(const engine::Ref<T>& control, bool shown) {
  if (T* c = control.Get()) {
    if constexpr (std::is_same_v<T, engine::GameObject>) c->SetActive(shown);
    else c->gameObject->SetActive(shown);
  }
}

// The member pointer lets one helper wire all the buttons. The popup is looked up again at each
// click, and the click does nothing once it is gone.
void Bind(const engine::Ref<engine::Button>& button, PopupBag* popup, void (PopupBag::*action)()) {
  engine::Button* b = button.Get();
  if (!b) return;
  engine::Ref<PopupBag> ref(popup);
  b->onClick.AddListener([ref, action] {
    if (PopupBag* p = ref.Get()) (p->*action)();
  });
}

}  // namespace

void PopupBag::Awake() {
  BasePopup::Awake();
  const GameData& data = *GameData::INSTANCE;
  // The equipped item is the first pick, so the panel has something to show at once. No cell is
  // recorded as picked until SelectItem is called.
  if (const ItemConfig* used = GameConfig::INSTANCE->GetItemConfig(data.itemIdUsed)) itemConfigSelected = *used;
  BuildGrid();
  DisplayInfo();
  Bind(btnEquip, this, &PopupBag::OnBtnEquipClick);
  Bind(btnBuyCoin, this, &PopupBag::OnBtnBuyCoinClick);
  Bind(btnBuyRewarded, this, &PopupBag::OnBtnBuyRewardedClick);
  Bind(btnClose, this, &PopupBag::Close);
}

// Cells left in the template go; one fresh cell per configured item, in
// configuration order.
void PopupBag::BuildGrid() {
  engine::GameObject* grid = gridParent.Get();
  if (!grid) {
    engine::Log::Error("PopupBag: the bag has no grid; no cells are shown");
    return;
  }
  AppUtils::RemoveAllChild(grid);
  for (const ItemConfig& item : GameConfig::INSTANCE->listItem) {
    engine::GameObject* copy = engine::Resources::Instantiate(itemBagPrefab, grid->transform);
    ItemBag* cell = copy ? copy->GetComponent<ItemBag>() : nullptr;
    // The same template serves all items, so a failure would repeat for each one; building stops
    // at the first.
    if (!cell) {
      engine::Log::Error("PopupBag: the cell template \"" + itemBagPrefab + "\" has no ItemBag; no cells are shown");
      return;
    }
    // Each cell gets a name of its own, so a script can tap a given item.
    copy->name = "ItemBag" + std::to_string(item.id);
    cell->Init(item);
  }
}

void PopupBag::SelectItem(const ItemConfig& item, ItemBag* itemBag) {
  // The old cell is reset before the new one is coloured. When the same cell is picked twice, the
  // reverse order would wipe the pick colour it had just been given.
  if (ItemBag* previous = itemBagSelected.Get()) previous->Select(false);
  itemBagSelected = itemBag;
  if (itemBag) itemBag->Select(true);
  itemConfigSelected = item;
  DisplayInfo();
}

void PopupBag::DisplayInfo() {
  if (!itemConfigSelected) return;
  const ItemConfig& item = *itemConfigSelected;
  const GameData& data = *GameData::INSTANCE;
  if (engine::Text* t = textName.Get()) t->text = item.name();
  if (engine::Text* t = textStrength.Get()) t->text = "Strength " + AppUtils::FormatNumber(item.strength);
  if (engine::Image* icon = iconItem.Get()) {
    icon->SetSpriteByPath(item.icon);
    icon->SetNativeSize();
  }
  if (engine::Text* t = textPrice.Get()) t->text = AppUtils::FormatSortNumber(item.priceCoin);

  const bool owned = data.IsUnlocked(item.id);
  const bool equipped = data.IsUsed(item.id);
  SetShown(btnBuyCoin, !owned);
  if (engine::Button* buy = btnBuyCoin.Get())
    if (auto* face = buy->gameObject->GetComponent<engine::Image>())
      face->color = data.EnoughCoin(item.priceCoin) ? colorBuy : colorBuyDisabled;
  // The limit is inclusive and does not depend on the coins held: with a limit of 500, an unowned
  // item priced 500 offers the advertisement and one priced 501 does not.
  SetShown(btnBuyRewarded,
           !owned && item.priceCoin <= Tarvel::RemoteConfig::CONFIG.maxPriceCoinToGetSkinByRewarded);
  SetShown(btnEquip, owned && !equipped);
  SetShown(equiped, owned && equipped);
}

// The cells follow the change through "USE_ITEM"; the detail panel is left
// as it is until the next pick or purchase, so it still offers Equip.
void PopupBag::OnBtnEquipClick() {
  if (itemConfigSelected) GameData::INSTANCE->UseItem(itemConfigSelected->id);
}

void PopupBag::OnBtnBuyCoinClick() {
  if (!itemConfigSelected) return;
  GameData& data = *GameData::INSTANCE;
  if (!data.EnoughCoin(itemConfigSelected->priceCoin)) {
    ViewToast::Say(ViewToast::NotEnoughCoins(itemConfigSelected->priceCoin, data.coin));
    return;
  }
  // UpdateCoin takes a signed change, so the price goes in negative.
  data.UpdateCoin(-itemConfigSelected->priceCoin);
  data.UnlockItem(itemConfigSelected->id);
  EconomyLog::ItemUnlocked(itemConfigSelected->id, EconomyLog::Paid::Coins);
  // The item is now owned, so this redraw hides both ways of buying and offers Equip unless the
  // item is already equipped.
  DisplayInfo();
}

void PopupBag::OnBtnBuyRewardedClick() {
  if (!itemConfigSelected) return;
  // Copied before the advertisement starts, because the callback cannot read it from a popup that
  // has been destroyed.
  const int32_t requestedId = itemConfigSelected->id;
  engine::Ref<PopupBag> self(this);
  Tarvel::TarvelAdsSdk::ShowRewarded(
      [self, requestedId](bool success) {
        // Without success nothing is unlocked or logged, and the panel stays as it was.
        if (!success) return;
        // The item picked when the ad ends; the one asked for if the bag was
        // closed meanwhile, so a watched ad is never lost.
        PopupBag* popup = self.Get();
        const int32_t id = popup && popup->itemConfigSelected ? popup->itemConfigSelected->id : requestedId;
        GameData::INSTANCE->UnlockItem(id);
        EconomyLog::ItemUnlocked(id, EconomyLog::Paid::Ad);
        if (popup) popup->DisplayInfo();
      },
      PLACEMENT_BUY_REWARDED, {});
}
