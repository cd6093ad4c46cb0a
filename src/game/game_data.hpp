// The player's saved progress: coins, strength, owned and equipped items, the
// best height and the two upgrade levels. One process-wide record,
// GameData::INSTANCE, loaded by GameData::Init at start-up and saved
// (encrypted, under "anticheat_GameData") after every change. Changes of the
// coins, the strength and the equipped item are announced on the event bus;
// handlers read the new state from INSTANCE.
//
// Bookkeeping only: nothing here charges coins. A purchase is UpdateCoin
// with the negative price, then UnlockItem or an upgrade. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/data_base.hpp"
#include "platform/json/record.hpp"

struct ItemData {
  int32_t id = 0;  // an ItemConfig id
};
TARVEL_JSON_RECORD(ItemData, id)

class GameData : public TarvelCommon::DataBase<GameData> {
 public:
  static constexpr int64_t START_BEST_HEIGHT_FT = 7;

  int64_t coin = 0;           // never below 0
  int64_t strength = 0;       // lifted and not yet sold; never below 0
  int64_t totalStrength = 0;  // every gain ever; only grows
  std::vector<ItemData> listItemUnlock;
  int32_t itemIdUsed = 0;
  int64_t bestHeightFt = START_BEST_HEIGHT_FT;
  int32_t upgradeLiftingSpeed = 0;  // position of the current step of each track
  int32_t upgradeEarningScale = 0;

  // One level up (callers check that a next step exists), saved, and the
  // step cache in GameManager refreshed. No event.
  void UpgradeLiftingSpeed();
  void UpgradeEarningScale();

  bool EnoughCoin(int64_t price) const;
  // Stores and saves a new best; false (nothing saved) unless `heightFt` is
  // above the best so far.
  bool UpdateHeightFt(int64_t heightFt);
  // Adds a signed change, clamping the result at 0; pushes, then saves.
  void UpdateCoin(int64_t dCoin);
  void UpdateStrength(int64_t dStrength);
  // Adds the item to the owned list (once: an owned item gets no second
  // entry) and equips it; saves, then pushes a new-unlock UseItemEvent.
  void UnlockItem(int32_t id);
  // Equips an owned item; saves, then pushes UseItemEvent.
  void UseItem(int32_t id);

  bool IsUsed(int32_t id) const;
  // Item 0, the starter, is always owned.
  bool IsUnlocked(int32_t id) const;
  // Whether `id` is the item after the equipped one.
  bool IsNextUnlock(int32_t id) const;

 protected:
  // After every load, new or stored.
  void InitData() override;

 private:
  bool OwnsEntry(int32_t id) const;
  void RepairDamagedValues();
};
TARVEL_JSON_RECORD(GameData, coin, strength, totalStrength, listItemUnlock, itemIdUsed, bestHeightFt,
                   upgradeLiftingSpeed, upgradeEarningScale)
TARVEL_DATA(GameData, "GameData");
// Loaded and saved in game_data.cpp.
extern template class TarvelCommon::DataBase<GameData>;

// The boosts that were running at the last save: the game time each had
// left, in seconds (0: not running). A record of its own, under
// "anticheat_BoostData", so the progress record's stored text stays as it
// is. Saved while a boost runs (ViewCurrentItem::SaveBoosts), read at the
// start of play (ViewCurrentItem::ResumeBoosts).
class BoostData : public TarvelCommon::DataBase<BoostData> {
 public:
  double x2SpeedLeft = 0;
  double autoClickLeft = 0;

 protected:
  // A damaged time (below 0, not a number, infinite) is 0: not running.
  void InitData() override;
};
TARVEL_JSON_RECORD(BoostData, x2SpeedLeft, autoClickLeft)
TARVEL_DATA(BoostData, "BoostData");
extern template class TarvelCommon::DataBase<BoostData>;

// The wall time (engine::WallClock, UTC milliseconds) at which the game was
// last seen running; 0 when it never was. A record of its own, under
// "anticheat_LastSeen", written with the progress's saves and at pause and
// quit (offline_progress.hpp).
class LastSeenData : public TarvelCommon::DataBase<LastSeenData> {
 public:
  int64_t wallMillis = 0;
};
TARVEL_JSON_RECORD(LastSeenData, wallMillis)
TARVEL_DATA(LastSeenData, "LastSeen");
extern template class TarvelCommon::DataBase<LastSeenData>;
