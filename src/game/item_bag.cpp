/*
 * Fills one grid cell from its item's configuration and the player's progress record, and turns a
 * tap into a pick or a hint. Init stores a copy of the item; until then the display, tap and pick
 * paths return early. Each refresh asks the record again, so no ownership state is cached here. A
 * pick goes to the bag popup, which calls Select to colour the cell.
 */
#include "game/item_bag.hpp"

#include "game/app_utils.hpp"
#include "game/game_data.hpp"
#include "game/popup_bag.hpp"
#include "game/view_toast.hpp"

namespace {

void SetShown(const engine::Ref<engine::GameObject>& marker, bool shown) {
  if (engine::GameObject* m = marker.Get()) m->SetActive(shown);
}

}  // namespace

void ItemBag::Awake() {
  EventMonoBehaviour::Awake();
  if (engine::Button* b = btnSelect.Get()) {
    engine::Ref<ItemBag> self(this);
    b->onClick.AddListener([self] {
      if (ItemBag* cell = self.Get()) cell->OnBtnSelectClick();
    });
  }
}

void ItemBag::Init(const ItemConfig& item) {
  itemConfig = item;
  DisplayInfo();
}

void ItemBag::EventUseItem(UseItemEvent&) { DisplayInfo(); }

bool ItemBag::CanBePicked() const {
  const GameData& data = *GameData::INSTANCE;
  return itemConfig && (data.IsUnlocked(itemConfig->id) || data.IsNextUnlock(itemConfig->id));
}

// A locked cell takes the tap only to say what unlocks it: the item before
// it in the list (the one to equip first).
void ItemBag::OnBtnSelectClick() {
  if (!itemConfig) return;
  if (CanBePicked()) {
    PopupBag::INSTANCE()->SelectItem(*itemConfig, this);
    return;
  }
  // This relies on consecutive ids: a tap on locked item 7 looks up item 6, and no toast appears
  // if that lookup finds nothing.
  if (const ItemConfig* before = GameConfig::INSTANCE->GetItemConfig(itemConfig->id - 1))
    ViewToast::Say(ViewToast::UnlocksAfter(before->name()));
}

void ItemBag::DisplayInfo() {
  if (!itemConfig) return;
  const GameData& data = *GameData::INSTANCE;
  const int32_t id = itemConfig->id;
  const bool owned = data.IsUnlocked(id);
  const bool equipped = data.IsUsed(id);
  const bool next = data.IsNextUnlock(id);

  if (engine::Text* t = textName.Get()) t->text = itemConfig->name();
  if (engine::Image* icon = imgIcon.Get()) {
    icon->SetSpriteByPath(itemConfig->icon);
    icon->SetNativeSize();
  }
  if (engine::Text* t = textPrice.Get()) t->text = AppUtils::FormatSortNumber(itemConfig->priceCoin);

  if (engine::Image* bg = imgBg.Get()) {
    bg->color = equipped ? colorEquipped : colorNormal;
    if (next) bg->color = colorNextUnlock;
  }

  // An owned, unequipped item that is also next shows the owner marker alone.
  SetShown(owner, owned && !equipped);
  SetShown(selected, equipped);
  SetShown(price, next && !owned);  // an owned next item is not for sale
  SetShown(locked, !owned && !next);
}

void ItemBag::Select(bool select) {
  engine::Image* bg = imgBg.Get();
  if (!bg || !itemConfig) return;
  const GameData& data = *GameData::INSTANCE;
  // The earlier colour is not stored, so unpicking works out the resting colour anew from the
  // record.
  if (data.IsUsed(itemConfig->id)) bg->color = colorEquipped;
  else if (select) bg->color = colorSelect;
  else if (data.IsNextUnlock(itemConfig->id)) bg->color = colorNextUnlock;
  else bg->color = colorNormal;
}
