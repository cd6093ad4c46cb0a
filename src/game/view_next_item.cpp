/*
 * Fills the two item panels and carries out the taps on the first one. InitItem copies the item
 * into the panel; the buttons and taps then work from that copy together with the balance and
 * unlocks in GameData. A purchase changes GameData, whose coin event comes back to EventUpdateCoin
 * and redraws just the coin buttons. The second panel has no taps and follows neither coins nor
 * unlocks until it is filled again.
 */
#include "game/view_next_item.hpp"

#include "game/app_utils.hpp"
#include "game/economy_log.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "game/view_toast.hpp"
#include "platform/core/game_object.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_ads_sdk.hpp"

namespace {

template <class T>
void SetShown(const engine::Ref<T>& control, bool shown) {
  // An empty reference is skipped, so a panel may lack a control.
  if (T* c = control.Get()) c->gameObject->SetActive(shown);
}

template <class T>
void SetText(const engine::Ref<T>& label, std::string text) {
  if (T* l = label.Get()) l->text = std::move(text);
}

void ShowIcon(const engine::Ref<engine::Image>& image, const ItemConfig& item) {
  engine::Image* img = image.Get();
  if (!img) return;
  img->SetSpriteByPath(item.icon);
  // The size follows the sprite, so this has to come after the new one is set.
  img->SetNativeSize();
}

// Name, strength and icon: what both panels show of their item.
template <class Panel>
void ShowItemInfo(Panel& panel, const ItemConfig& item) {
  SetText(panel.textItemName, item.name());
  SetText(panel.textItemStrength, AppUtils::FormatNumber(item.strength));
  ShowIcon(panel.imgIcon, item);
}

// Listeners hold the panel by reference, so a button that outlives its
// panel does nothing.
template <class Owner>
void Bind(const engine::Ref<engine::Button>& button, Owner* owner, void (Owner::*action)()) {
  engine::Button* b = button.Get();
  if (!b) return;
  engine::Ref<Owner> ref(owner);
  b->onClick.AddListener([ref, action] {
    if (Owner* o = ref.Get()) (o->*action)();
  });
}

bool MarketingBuild() {
  GameController* controller = GameController::INSTANCE.Get();
  // Without a controller this counts as an ordinary build.
  return controller && controller->isMarketingBuild;
}

}  // namespace

// ---------------------------------------------------------------------------
// ViewNextItem

void ViewNextItem::Awake() {
  // Coin events reach this panel through the base class's registration; ViewNextItem2 handles none
  // and leaves this call out.
  EventMonoBehaviour::Awake();
  INSTANCE = this;
  Bind(btnBuyCoin, this, &ViewNextItem::OnBtnBuyCoinClick);
  Bind(btnBuyCoinDisable, this, &ViewNextItem::OnBtnBuyCoinDisableClick);
  Bind(btnBuyRewarded, this, &ViewNextItem::OnBtnBuyRewardedClick);
  Bind(btnEquip, this, &ViewNextItem::OnBtnEquipClick);
}

void ViewNextItem::InitItem(const ItemConfig* item) {
  if (!item) {
    gameObject->SetActive(false);
    return;
  }
  // Kept as a copy, so later taps and coin events do not depend on the caller's pointer.
  itemConfig = *item;
  ShowItemInfo(*this, *item);
  const std::string price = AppUtils::FormatSortNumber(item->priceCoin);
  SetText(textPriceCoin, price);
  SetText(textPriceCoinDisable, price);
  ShowBuyCoinButtons();
  const bool owns = OffersOwnedItem();
  // The limit itself is included: with a limit of 5000, an item at 5000 can be had for an ad and
  // one at 5001 cannot. A marketing build ignores the limit, but an owned item is not offered in
  // either case.
  const bool rewardedAllowed = item->priceCoin <= Tarvel::RemoteConfig::CONFIG.maxPriceCoinToGetSkinByRewarded;
  SetShown(btnBuyRewarded, !owns && (rewardedAllowed || MarketingBuild()));
  SetShown(btnEquip, owns);
  if (engine::GameObject* o = owned.Get()) o->SetActive(owns);
}

void ViewNextItem::EventUpdateCoin(UpdateCoinEvent&) {
  // A coin event may arrive before the first InitItem, and ShowBuyCoinButtons reads the item
  // without a check.
  if (itemConfig) ShowBuyCoinButtons();
}

// False while no item is set, so a true result also means that itemConfig can be read.
bool ViewNextItem::OffersOwnedItem() const { return itemConfig && GameData::INSTANCE->IsUnlocked(itemConfig->id); }

std::string ViewNextItem::MissingText(int64_t missing) {
  return "Need " + AppUtils::FormatSortNumber(missing) + " more";
}

// Needs a filled itemConfig. An item not owned shows exactly one of the two coin buttons, an owned
// one neither. At a price of 100 with 57 coins, the disabled button appears with "Need 43 more".
void ViewNextItem::ShowBuyCoinButtons() {
  const GameData& data = *GameData::INSTANCE;
  const bool owns = OffersOwnedItem();
  const bool affordable = data.EnoughCoin(itemConfig->priceCoin);
  SetShown(btnBuyCoin, !owns && affordable);
  SetShown(btnBuyCoinDisable, !owns && !affordable);
  SetShown(textMissing, !owns && !affordable);
  if (!owns && !affordable) SetText(textMissing, MissingText(itemConfig->priceCoin - data.coin));
}

// The panel is refilled by what the purchase announces: the coin change
// reaches EventUpdateCoin, and the unlock makes the controller load the
// items again.
void ViewNextItem::OnBtnBuyCoinClick() {
  // Asked again at the tap rather than trusting the buttons, which show the state of their last
  // redraw.
  if (!itemConfig || OffersOwnedItem() || !GameData::INSTANCE->EnoughCoin(itemConfig->priceCoin)) return;
  GameData::INSTANCE->UpdateCoin(-itemConfig->priceCoin);
  const int32_t id = itemConfig->id;  // the unlock's announcement may load the panel again
  GameData::INSTANCE->UnlockItem(id);
  EconomyLog::ItemUnlocked(id, EconomyLog::Paid::Coins);
}

void ViewNextItem::OnBtnBuyCoinDisableClick() {
  if (!itemConfig || OffersOwnedItem()) return;
  const GameData& data = *GameData::INSTANCE;
  // If the coins suffice by now, the tap stays silent, so the toast does not name a missing amount
  // of zero or less.
  if (!data.EnoughCoin(itemConfig->priceCoin))
    ViewToast::Say(ViewToast::NotEnoughCoins(itemConfig->priceCoin, data.coin));
}

void ViewNextItem::OnBtnEquipClick() {
  // The ownership test also covers the empty panel, which makes the read of itemConfig valid.
  if (OffersOwnedItem()) GameData::INSTANCE->UseItem(itemConfig->id);
}

void ViewNextItem::OnBtnBuyRewardedClick() {
  if (!itemConfig || OffersOwnedItem()) return;
  // Taken by value before the ad, since the callback runs later, when the panel may be gone or
  // hold another item.
  const int32_t requestedId = itemConfig->id;
  engine::Ref<ViewNextItem> self(this);
  Tarvel::TarvelAdsSdk::ShowRewarded(
      [self, requestedId](bool success) {
        // An ad that did not succeed unlocks nothing and is not followed by the interstitial.
        if (!success) return;
        // The item the panel offers when the ad ends; the one asked for if
        // the panel went away meanwhile, so a watched ad is never lost.
        ViewNextItem* panel = self.Get();
        const int32_t id = panel && panel->itemConfig ? panel->itemConfig->id : requestedId;
        GameData::INSTANCE->UnlockItem(id);
        EconomyLog::ItemUnlocked(id, EconomyLog::Paid::Ad);
        Tarvel::TarvelAdsSdk::ShowInterstitial(nullptr, "Game_UnlockItem_BtnBuyRewarded", {});
      },
      "Game_ViewNextItem_BtnBuyRewarded", {});
}

// ---------------------------------------------------------------------------
// ViewNextItem2

void ViewNextItem2::Awake() { INSTANCE = this; }

void ViewNextItem2::InitItem(const ItemConfig* item) {
  if (!item) {
    gameObject->SetActive(false);
    return;
  }
  itemConfig = *item;
  ShowItemInfo(*this, *item);
  if (engine::Text* label = textPriceCoin.Get()) {
    // Saved once, before the first overwrite. Saving at each fill would store "Owned" as the
    // authored text, and an item not owned that follows an owned one could not get the right text
    // back.
    if (!authoredPriceText) authoredPriceText = label->text;
    label->text = GameData::INSTANCE->IsUnlocked(item->id) ? "Owned" : *authoredPriceText;
  }
}
