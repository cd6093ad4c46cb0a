// The two panels beside the equipped item: the next item to buy (picture,
// name, strength, price, a buy-with-coins button, the coins still missing
// and a rewarded button) and, display-only, the item after it. The game controller fills both when it
// loads the items; the buy panel follows the coin balance by itself.
// Main thread only.
#pragma once

#include <optional>
#include <string>

#include "framework/event_mono_behaviour.hpp"
#include "game/game_config.hpp"
#include "game/game_events.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/text.hpp"

class ViewNextItem : public TarvelCommon::EventMonoBehaviour {
 public:
  // The panel created last.
  static inline engine::ProcessLocal<engine::Ref<ViewNextItem>> INSTANCE{};

  engine::Ref<engine::Image> imgIcon;
  engine::Ref<engine::Text> textItemName;
  engine::Ref<engine::Text> textItemStrength;
  engine::Ref<engine::Text> textPriceCoin;
  engine::Ref<engine::Text> textPriceCoinDisable;
  engine::Ref<engine::Button> btnBuyCoin;
  // Shown in place of btnBuyCoin while the coins do not suffice; a tap on
  // it buys nothing and says, in the toast, how many coins are missing.
  engine::Ref<engine::Button> btnBuyCoinDisable;
  // "Need 43 more" while the coins do not suffice, hidden otherwise.
  engine::Ref<engine::Text> textMissing;
  engine::Ref<engine::Button> btnBuyRewarded;
  // An item the player already owns (one after an older equipped item) is
  // not sold again: the panel shows `owned` and `btnEquip` in place of its
  // price and buy buttons.
  engine::Ref<engine::GameObject> owned;
  engine::Ref<engine::Button> btnEquip;

  void Awake() override;

  // Null when the equipped item is the last one: the panel hides itself and
  // keeps its earlier item. Filling never shows the panel again.
  void InitItem(const ItemConfig* itemConfig);
  void EventUpdateCoin(UpdateCoinEvent& evt);

  const std::optional<ItemConfig>& item() const { return itemConfig; }
  static std::string MissingText(int64_t missing);

 private:
  bool OffersOwnedItem() const;
  void ShowBuyCoinButtons();
  void OnBtnBuyCoinClick();
  void OnBtnBuyCoinDisableClick();
  void OnBtnEquipClick();
  void OnBtnBuyRewardedClick();

  std::optional<ItemConfig> itemConfig;
};
TARVEL_EVENT_HANDLER(ViewNextItem, EventUpdateCoin, EventConst::UPDATE_COIN, true);

class ViewNextItem2 : public TarvelCommon::EventMonoBehaviour {
 public:
  static inline engine::ProcessLocal<engine::Ref<ViewNextItem2>> INSTANCE{};

  engine::Ref<engine::Image> imgIcon;
  engine::Ref<engine::Text> textItemName;
  engine::Ref<engine::Text> textItemStrength;
  // Keeps the text it was authored with, but reads "Owned" while the item
  // shown is one the player owns already.
  engine::Ref<engine::Text> textPriceCoin;

  // This panel handles no event, so it does not register with the bus.
  void Awake() override;
  void InitItem(const ItemConfig* itemConfig);

  const std::optional<ItemConfig>& item() const { return itemConfig; }

 private:
  std::optional<ItemConfig> itemConfig;
  std::optional<std::string> authoredPriceText;
};
