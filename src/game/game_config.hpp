// The game's fixed tuning: the liftable items, the two upgrade tracks, the
// phase lengths of the lift cycle and the body-growth constants. Authored in
// assets/Config/GameConfig.json, loaded once by GameConfig::Init at start-up
// and read-only afterwards. Main thread only.
//
// Init refuses an asset the game cannot run on (missing, malformed, an empty
// item list, an id that is not its position, an empty track, a phase length
// or growth constant that is not positive) by logging one error that names
// the problem and throwing GameConfigError; nothing later has to guard
// against a division by zero or an item that is not where its id says.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/process_state.hpp"
#include "platform/core/result.hpp"
#include "platform/json/record.hpp"

class GameConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UpgradeStepConfig {
  // Lifting-speed track: the lifting phase in seconds (smaller is faster).
  // Earning-scale track: the factor applied to strength when it is sold.
  float value = 0;
  // Price of reaching this step from the one before; step 0 is never bought.
  int64_t priceCoin = 0;
};
TARVEL_JSON_RECORD(UpgradeStepConfig, value, priceCoin)

struct ItemConfig {
  int32_t id = 0;
  int64_t priceCoin = 0;
  int64_t strength = 0;
  std::string obPrefab;  // template path for engine::Resources ("Models/feather")
  std::string icon;      // picture path ("Icons/feather")

  // The display name: the model template's name with its first character in
  // upper case ("feather" is shown as "Feather").
  std::string name() const;
};
TARVEL_JSON_RECORD(ItemConfig, id, priceCoin, strength, obPrefab, icon)

class GameConfig {
 public:
  static constexpr const char* RESOURCE_PATH = "Config/GameConfig";

  // The loaded asset; null until Init.
  static engine::ProcessLocal<std::unique_ptr<GameConfig>> INSTANCE;

  float timeWaiting = 1;
  float timeLifting = 1;
  std::vector<ItemConfig> listItem;
  int64_t strengthPerSizeBody = 100;
  float ratioScaleBody = 1.5f;
  std::vector<UpgradeStepConfig> listUpgradeLiftingSpeed;
  std::vector<UpgradeStepConfig> listUpgradeEarningScale;

  // Loads RESOURCE_PATH into INSTANCE. On a bad asset: one error line, then
  // GameConfigError, and INSTANCE is left as it was.
  static void Init();
  // Whether the packaged asset can be used, and if not why ("the game asset
  // <file> is damaged: <problem>"); loads nothing. The application asks
  // before it starts, so that a bad asset is a clear refusal rather than a
  // splash that never ends.
  static engine::Result<void> CheckAsset();
  // Parses and checks an asset's text; throws GameConfigError naming the
  // problem (without logging: Init logs).
  static std::unique_ptr<GameConfig> FromJson(std::string_view text);
  // Throws GameConfigError for the first expectation the values break.
  void Validate() const;

  // The returned pointers stay valid as long as this object does.
  const ItemConfig* GetItemConfig(int32_t id) const;
  const ItemConfig* GetNextItemConfig(int32_t id) const;   // the item after `id`
  const ItemConfig* GetNextItemConfig2(int32_t id) const;  // the item after next

  // The current step of a track at the player's level (GameData::INSTANCE,
  // which must be loaded); a level past the end gives the last step.
  const UpgradeStepConfig& GetLiftingSpeed() const;
  const UpgradeStepConfig& GetEarningScale() const;
  // The step after the current one, or null when the track is complete.
  const UpgradeStepConfig* GetNextLiftingSpeed() const;
  const UpgradeStepConfig* GetNextEarningScale() const;

  // The step of a track at `level`; a level past the end gives the last
  // step. A negative level (only a damaged record could hold one) counts
  // as 0.
  static const UpgradeStepConfig& StepAtLevel(const std::vector<UpgradeStepConfig>& track, int32_t level);
  // The step after the one at `level`, or null when the track is complete.
  static const UpgradeStepConfig* StepAfterLevel(const std::vector<UpgradeStepConfig>& track, int32_t level);

 private:
  // The entry `offset` places after the one with this id, looked for among
  // every entry but the last `offset`.
  const ItemConfig* ItemAfter(int32_t id, size_t offset) const;
};
TARVEL_JSON_RECORD(GameConfig, timeWaiting, timeLifting, listItem, strengthPerSizeBody, ratioScaleBody,
                   listUpgradeLiftingSpeed, listUpgradeEarningScale)
