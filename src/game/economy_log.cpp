/*
 * Turns sales, purchases, upgrades, height records and offline grants into named lists of text
 * pairs, which leave through Send. ItemUnlocked and UpgradeTaken read GameData after the change
 * has been made and pass the result on to ItemBought and Upgrade. When the record is not loaded,
 * those two send nothing.
 */
#include "game/economy_log.hpp"

#include <algorithm>

#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "telemetry/tarvel_sdk.hpp"

namespace EconomyLog {

namespace {

using Tarvel::ObjectArray;

std::string Text(int64_t value) { return std::to_string(value); }

const char* PaidName(Paid paid) { return paid == Paid::Ad ? "ad" : "coins"; }

void Send(const std::string& eventName, const ObjectArray& pairs) { Tarvel::TarvelSdk::LogGameEvent(eventName, pairs); }

}  // namespace

void Sell(int64_t strength, int64_t coins) { Send("sell", {"strength", Text(strength), "coins", Text(coins)}); }

void ItemBought(int32_t itemId, int64_t price, Paid paid, int32_t highestBefore) {
  Send("item_bought", {"item_id", Text(itemId), "price", Text(price), "paid", PaidName(paid)});
  if (itemId > highestBefore) Send("item_reached", {"item_id", Text(itemId)});
}

void ItemUnlocked(int32_t itemId, Paid paid) {
  const GameData* data = GameData::INSTANCE.get();
  const GameConfig* config = GameConfig::INSTANCE.get();
  if (!data || !config) return;
  int32_t highestBefore = 0;
  // The new item is already in the list, so it is skipped; otherwise it would count as its own
  // predecessor and item_reached could not fire. With no other item owned the result stays 0.
  for (const ItemData& owned : data->listItemUnlock)
    if (owned.id != itemId) highestBefore = std::max(highestBefore, owned.id);
  const ItemConfig* item = config->GetItemConfig(itemId);
  ItemBought(itemId, item ? item->priceCoin : 0, paid, highestBefore);
}

void UpgradeTaken(bool liftingSpeed, int64_t price, Paid paid) {
  const GameData* data = GameData::INSTANCE.get();
  if (!data) return;
  Upgrade(liftingSpeed ? "lifting_speed" : "earning_scale",
          liftingSpeed ? data->upgradeLiftingSpeed : data->upgradeEarningScale, price, paid);
}

void Upgrade(const std::string& track, int32_t level, int64_t price, Paid paid) {
  Send("upgrade", {"track", track, "level", Text(level), "price", Text(price), "paid", PaidName(paid)});
}

void BestHeight(int64_t previousBestFt, int64_t bestFt) {
  if (bestFt <= previousBestFt) return;
  // The first multiple of kMilestoneFeet strictly above the old best, so a milestone already
  // reached is not sent again. From 12 to 21 it starts at (12 / 5 + 1) * 5 = 15 and sends 15 and
  // 20.
  const int64_t first = (previousBestFt / kMilestoneFeet + 1) * kMilestoneFeet;
  for (int64_t feet = first; feet <= bestFt; feet += kMilestoneFeet) Send("best_height", {"feet", Text(feet)});
}

void OfflineGrant(int64_t strength, int32_t minutes, bool doubled) {
  Send("offline_grant",
       {"strength", Text(strength), "minutes", Text(minutes), "doubled", doubled ? "true" : "false"});
}

}  // namespace EconomyLog
