/*
 * Parses the tuning asset, checks it, and answers lookups by item id and by upgrade level. Init
 * and CheckAsset both go through FromJson, which parses and then runs Validate, so the check
 * before start-up and the real load apply the same rules. The lookups rely on those rules: item
 * ids equal positions and no track is empty. The current and next upgrade steps also need
 * GameData, whose record holds the player's levels.
 */
#include "game/game_config.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "game/game_data.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/resources.hpp"

engine::ProcessLocal<std::unique_ptr<GameConfig>> GameConfig::INSTANCE{};

// Template names are ASCII; a first byte outside it is left unchanged.
std::string ItemConfig::name() const {
  std::string text = engine::Resources::PrefabName(obPrefab);
  // The cast matters because std::toupper is undefined for a negative char other than EOF.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// Shortest text that reads back as the same float ("0", "-1.5", "0.1").
std::string NumberText(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // std::to_chars writes no terminating zero, so the end of the text comes from result.ptr.
  return std::string(buffer, result.ptr);
}

[[noreturn]] void Refuse(const std::string& problem) { throw GameConfigError(problem); }

void CheckItems(const std::vector<ItemConfig>& items) {
  if (items.empty()) Refuse("listItem is empty; the game needs at least its starter item");
  for (size_t i = 0; i < items.size(); ++i) {
    const ItemConfig& item = items[i];
    const std::string at = "listItem[" + std::to_string(i) + "]";
    // This also rules out duplicates and gaps: of two entries with id 3, at least one is not at
    // position 3. ItemAfter depends on it when it uses an id as an index.
    if (item.id < 0 || static_cast<size_t>(item.id) != i) {
      Refuse(at + " has id " + std::to_string(item.id) + "; every item's id must be its position (" +
             std::to_string(i) + ")");
    }
    if (engine::Resources::PrefabName(item.obPrefab).empty()) Refuse(at + " has no model template (obPrefab)");
    if (item.icon.empty()) Refuse(at + " has no icon");
  }
}

void CheckTrackNotEmpty(const std::vector<UpgradeStepConfig>& track, const char* name) {
  if (track.empty()) Refuse(std::string(name) + " is empty; an upgrade track needs at least its starting step");
}

// `!(value > 0)` also refuses NaN.
void CheckPositive(float value, const std::string& name, const char* why) {
  if (!(value > 0)) Refuse(name + " is " + NumberText(value) + "; it must be greater than 0 (" + why + ")");
}

}  // namespace

// The first broken rule throws, so one run reports one problem. Earning-scale values multiply the
// strength sold and divide nothing, so that track is tested only for being non-empty.
void GameConfig::Validate() const {
  CheckItems(listItem);
  CheckTrackNotEmpty(listUpgradeLiftingSpeed, "listUpgradeLiftingSpeed");
  CheckTrackNotEmpty(listUpgradeEarningScale, "listUpgradeEarningScale");

  constexpr const char* phase = "the lift cycle divides by the phase length";
  CheckPositive(timeWaiting, "timeWaiting", phase);
  CheckPositive(timeLifting, "timeLifting", phase);
  // Step 0 is checked too: it is never bought, but it is the lifting time of a player at level 0.
  for (size_t k = 0; k < listUpgradeLiftingSpeed.size(); ++k) {
    CheckPositive(listUpgradeLiftingSpeed[k].value, "listUpgradeLiftingSpeed[" + std::to_string(k) + "].value",
                  phase);
  }

  constexpr const char* growth = "the body-growth formula divides by it";
  if (strengthPerSizeBody <= 0) {
    Refuse("strengthPerSizeBody is " + std::to_string(strengthPerSizeBody) + "; it must be greater than 0 (" +
           growth + ")");
  }
  CheckPositive(ratioScaleBody, "ratioScaleBody", growth);
}

std::unique_ptr<GameConfig> GameConfig::FromJson(std::string_view text) {
  auto config = std::make_unique<GameConfig>();
  try {
    engine::json::FromJson(text, *config);
  } catch (const engine::json::JsonError& e) {
    // A parse error becomes a GameConfigError, so Init's single catch handles malformed text and
    // broken rules alike.
    Refuse(std::string("malformed: ") + e.what());
  }
  config->Validate();
  return config;
}

engine::Result<void> GameConfig::CheckAsset() {
  const std::string file = (engine::Paths::AssetsDirectory() / (std::string(RESOURCE_PATH) + ".json")).string();
  const std::optional<std::string> text = engine::Resources::LoadText(RESOURCE_PATH);
  if (!text) return engine::Failure{"the game asset " + file + " is missing or cannot be read"};
  try {
    // The parsed config is dropped at once; the call is made for the exceptions it may throw, and
    // INSTANCE is not touched.
    FromJson(*text);
  } catch (const std::exception& e) {
    return engine::Failure{"the game asset " + file + " is damaged: " + engine::Log::Excerpt(e.what(), 512)};
  }
  return {};
}

void GameConfig::Init() {
  const std::string where = std::string("\"") + RESOURCE_PATH + "\"";
  try {
    const std::optional<std::string> text = engine::Resources::LoadText(RESOURCE_PATH);
    if (!text) Refuse("not found among the packaged resources");
    // The assignment runs after FromJson has returned, so an exception leaves the previous
    // INSTANCE in place. The refusal for a missing asset is thrown inside the same try and is
    // logged by the same handler.
    INSTANCE = FromJson(*text);
  } catch (const GameConfigError& e) {
    const std::string message = "GameConfig " + where + ": " + e.what() + ". The game cannot run on this asset.";
    engine::Log::Error(message);
    throw GameConfigError(message);
  }
}

// ---------------------------------------------------------------------------
// Item lookups

const ItemConfig* GameConfig::GetItemConfig(int32_t id) const {
  for (const ItemConfig& item : listItem) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Found by id but returned by position: the two agree in a checked asset.
const ItemConfig* GameConfig::ItemAfter(int32_t id, size_t offset) const {
  // Guards the unsigned subtraction below, which would wrap to a huge count if offset were larger
  // than the list.
  if (listItem.size() <= offset) return nullptr;
  const size_t searched = listItem.size() - offset;
  for (size_t i = 0; i < searched; ++i) {
    if (listItem[i].id != id) continue;
    // With 5 items and offset 2, the first 3 are searched: id 2 gives position 4, while id 3 is
    // not found and gives null.
    const size_t target = static_cast<size_t>(id) + offset;
    return target < listItem.size() ? &listItem[target] : nullptr;
  }
  return nullptr;
}

const ItemConfig* GameConfig::GetNextItemConfig(int32_t id) const { return ItemAfter(id, 1); }

const ItemConfig* GameConfig::GetNextItemConfig2(int32_t id) const { return ItemAfter(id, 2); }

// ---------------------------------------------------------------------------
// Upgrade tracks

const UpgradeStepConfig& GameConfig::StepAtLevel(const std::vector<UpgradeStepConfig>& track, int32_t level) {
  // Needs a non-empty track, which Validate ensures; on an empty one this subtraction wraps and
  // at() below throws.
  const size_t last = track.size() - 1;
  // The sign is tested before the cast, since a negative level cast to size_t would become huge
  // and select the last step. With 4 steps, level 2 gives step 2, level 9 gives step 3 and level
  // -1 gives step 0.
  const size_t position = level < 0 ? 0 : std::min(static_cast<size_t>(level), last);
  return track.at(position);
}

const UpgradeStepConfig* GameConfig::StepAfterLevel(const std::vector<UpgradeStepConfig>& track, int32_t level) {
  // Adding in size_t keeps the largest int32_t level from overflowing. With 4 steps, level 2 gives
  // step 3 and level 3 gives null.
  const size_t next = level < 0 ? 1 : static_cast<size_t>(level) + 1;
  return next < track.size() ? &track[next] : nullptr;
}

namespace {

// Reading a level before the record is loaded is an error in the order of calls, so it throws
// std::logic_error rather than dereferencing null.
const GameData& LoadedGameData() {
  if (!GameData::INSTANCE) throw std::logic_error("GameConfig: the upgrade levels are read before GameData::Init");
  return *GameData::INSTANCE;
}

}  // namespace

const UpgradeStepConfig& GameConfig::GetLiftingSpeed() const {
  return StepAtLevel(listUpgradeLiftingSpeed, LoadedGameData().upgradeLiftingSpeed);
}

const UpgradeStepConfig& GameConfig::GetEarningScale() const {
  return StepAtLevel(listUpgradeEarningScale, LoadedGameData().upgradeEarningScale);
}

const UpgradeStepConfig* GameConfig::GetNextLiftingSpeed() const {
  return StepAfterLevel(listUpgradeLiftingSpeed, LoadedGameData().upgradeLiftingSpeed);
}

const UpgradeStepConfig* GameConfig::GetNextEarningScale() const {
  return StepAfterLevel(listUpgradeEarningScale, LoadedGameData().upgradeEarningScale);
}
