// What the game's economy does, as events for the studio: every sale,
// purchase and upgrade, the items reached, the best height's milestones and
// the strength granted for time away, each through the SDK's fan-out
// logger (TarvelSdk::LogGameEvent: the game server's "log" event, and the
// attribution service where a token is configured). Pairs are texts; the
// names and pairs are listed below and in docs/economy.md. Main thread.
//
//   sell            strength, coins
//   item_bought     item_id, price, paid ("coins" or "ad")
//   item_reached    item_id            (a bought item above every earlier one)
//   upgrade         track ("lifting_speed" or "earning_scale"), level, price, paid
//   best_height     feet               (every kMilestoneFeet the best passes)
//   offline_grant   strength, minutes, doubled ("true"/"false")
#pragma once

#include <cstdint>
#include <string>

namespace EconomyLog {

enum class Paid { Coins, Ad };
inline constexpr int64_t kMilestoneFeet = 5;

void Sell(int64_t strength, int64_t coins);
// `highestBefore`: the highest item id owned before the purchase.
void ItemBought(int32_t itemId, int64_t price, Paid paid, int32_t highestBefore);
// The same, just after GameData::UnlockItem(itemId): the price is the
// item's, and the highest owned before is read from the record.
void ItemUnlocked(int32_t itemId, Paid paid);
// Just after a step of a track was taken (the record holds the new level).
void UpgradeTaken(bool liftingSpeed, int64_t price, Paid paid);
void Upgrade(const std::string& track, int32_t level, int64_t price, Paid paid);
// One event per milestone passed between the two bests (none when it did not grow).
void BestHeight(int64_t previousBestFt, int64_t bestFt);
void OfflineGrant(int64_t strength, int32_t minutes, bool doubled);

}  // namespace EconomyLog
