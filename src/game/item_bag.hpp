// One cell of the bag's grid: an item with its state. The background colour
// and the markers tell whether the item is equipped, owned, the next one to
// unlock or locked; only owned and next items can be picked, and a tap on a
// locked one says in the toast which item unlocks it. Every cell refreshes
// itself when the equipped item changes. Main thread only.
#pragma once

#include <optional>

#include "framework/event_mono_behaviour.hpp"
#include "game/game_config.hpp"
#include "game/game_events.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

class ItemBag : public TarvelCommon::EventMonoBehaviour {
 public:
  engine::Ref<engine::Image> imgIcon;
  engine::Ref<engine::Image> imgBg;
  engine::Color colorNormal;
  engine::Color colorEquipped;
  engine::Color colorSelect;
  engine::Color colorNextUnlock;
  engine::Ref<engine::Text> textName;
  engine::Ref<engine::Text> textPrice;
  // Markers.
  engine::Ref<engine::GameObject> price;     // the next item to unlock
  engine::Ref<engine::GameObject> owner;     // owned, not equipped
  engine::Ref<engine::GameObject> selected;  // equipped
  engine::Ref<engine::GameObject> locked;    // neither owned nor next
  engine::Ref<engine::Button> btnSelect;

  void Awake() override;

  void Init(const ItemConfig& itemConfig);
  // The picked look: only the background changes, and the equipped item
  // keeps its own colour.
  void Select(bool select);
  void EventUseItem(UseItemEvent& evt);

  const std::optional<ItemConfig>& item() const { return itemConfig; }

 private:
  void DisplayInfo();
  void OnBtnSelectClick();
  bool CanBePicked() const;

  std::optional<ItemConfig> itemConfig;
};
TARVEL_EVENT_HANDLER(ItemBag, EventUseItem, EventConst::USE_ITEM, true);
