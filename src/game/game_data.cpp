#include "game/game_data.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "framework/data_base_io.hpp"
#include "framework/event_manager.hpp"
#include "game/game_config.hpp"
#include "game/game_events.hpp"
#include "game/game_manager.hpp"
#include "platform/core/log.hpp"

namespace {

const GameConfig& LoadedConfig() {
  if (!GameConfig::INSTANCE) throw std::logic_error("GameData: GameConfig is used before GameConfig::Init");
  return *GameConfig::INSTANCE;
}

// Whatever a damaged or hand-edited record holds, the game goes on from a
// value it can use, and says so.
template <class N>
void RepairBelowZero(N& value, const char* field) {
  if (value >= 0) return;
  engine::Log::Error("GameData: the stored " + std::string(field) + " " + std::to_string(value) +
                     " is below 0; it is set to 0");
  value = 0;
}

// Amounts never come near the 64-bit limits in play; a damaged record could.
int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<int64_t>::max() : 0;
  return sum;
}

}  // namespace

template class TarvelCommon::DataBase<GameData>;
template class TarvelCommon::DataBase<BoostData>;
template class TarvelCommon::DataBase<LastSeenData>;

// ---------------------------------------------------------------------------
// Loading

// Item 0 is added only when the list lacks it: appending it at every load
// would grow the stored list by one entry per start. Lists that already hold
// repeated entries (from older saves, or UnlockItem of an owned id) are kept
// as they are; ownership goes by id, so repetitions change nothing.
void GameData::InitData() {
  if (!OwnsEntry(0)) listItemUnlock.push_back(ItemData{0});
  RepairDamagedValues();
}

void GameData::RepairDamagedValues() {
  RepairBelowZero(coin, "coin");
  RepairBelowZero(strength, "strength");
  RepairBelowZero(upgradeLiftingSpeed, "upgradeLiftingSpeed");
  RepairBelowZero(upgradeEarningScale, "upgradeEarningScale");
  // The configuration is loaded first at start-up; an equipped item it does
  // not list would leave the game without a model to show.
  if (GameConfig::INSTANCE && !GameConfig::INSTANCE->GetItemConfig(itemIdUsed)) {
    engine::Log::Error("GameData: the stored itemIdUsed " + std::to_string(itemIdUsed) +
                       " is not an item of the game; the starter item 0 is equipped instead");
    itemIdUsed = 0;
  }
}

// ---------------------------------------------------------------------------
// Upgrades

void GameData::UpgradeLiftingSpeed() {
  ++upgradeLiftingSpeed;
  Save();
  // The next lifting phase already runs at the new length.
  GameManager::upgradeStepConfigLiftingSpeed = LoadedConfig().GetLiftingSpeed();
}

void GameData::UpgradeEarningScale() {
  ++upgradeEarningScale;
  Save();
  GameManager::upgradeStepConfigEarningScale = LoadedConfig().GetEarningScale();
}

// ---------------------------------------------------------------------------
// Coins, strength, height
//
// Coins and strength push before they save: a handler that throws ends the
// operation there, and the change reaches the store with the next save.

bool GameData::EnoughCoin(int64_t price) const { return coin >= price; }

bool GameData::UpdateHeightFt(int64_t heightFt) {
  if (bestHeightFt >= heightFt) return false;
  bestHeightFt = heightFt;
  Save();
  return true;
}

void GameData::UpdateCoin(int64_t dCoin) {
  const int64_t v = SaturatingAdd(coin, dCoin);
  coin = v <= 0 ? 0 : v;
  TarvelCommon::EventManager::PushEvent(UpdateCoinEvent());
  Save();
}

void GameData::UpdateStrength(int64_t dStrength) {
  const int64_t v = SaturatingAdd(strength, dStrength);
  strength = v <= 0 ? 0 : v;
  if (dStrength > 0) totalStrength = SaturatingAdd(totalStrength, dStrength);
  TarvelCommon::EventManager::PushEvent(UpdateStrengthEvent());
  Save();
}

// ---------------------------------------------------------------------------
// Items
//
// The item operations save before they push, so their handlers see a record
// that is already stored.

// An item owned already is equipped without a second entry in the list.
void GameData::UnlockItem(int32_t id) {
  if (!OwnsEntry(id)) listItemUnlock.push_back(ItemData{id});
  itemIdUsed = id;
  Save();
  TarvelCommon::EventManager::PushEvent(UseItemEvent(true));
}

void GameData::UseItem(int32_t id) {
  itemIdUsed = id;
  Save();
  TarvelCommon::EventManager::PushEvent(UseItemEvent(false));
}

bool GameData::IsUsed(int32_t id) const { return id == itemIdUsed; }

bool GameData::IsUnlocked(int32_t id) const { return id == 0 || OwnsEntry(id); }

bool GameData::IsNextUnlock(int32_t id) const {
  const ItemConfig* next = LoadedConfig().GetNextItemConfig(itemIdUsed);
  return next && next->id == id;
}

bool GameData::OwnsEntry(int32_t id) const {
  return std::any_of(listItemUnlock.begin(), listItemUnlock.end(), [id](const ItemData& item) { return item.id == id; });
}

// ---------------------------------------------------------------------------
// Boosts

void BoostData::InitData() {
  for (double* left : {&x2SpeedLeft, &autoClickLeft}) {
    if (std::isfinite(*left) && *left >= 0) continue;
    engine::Log::Error("BoostData: a stored boost time " + std::to_string(*left) +
                       " is not a time left; that boost does not resume");
    *left = 0;
  }
}
