/*
 * Builds a one-line summary of the player's progress from the game's shared instances and prints
 * it on a schedule of whole game seconds. DescribeProgress only reads state and leaves out the
 * parts whose object is absent. Update holds the schedule and prints nothing while the summary is
 * empty.
 */
#include "app/status_line.hpp"

#include <cstdio>

#include "game/app_utils.hpp"
#include "game/character.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/view_current_item.hpp"
#include "platform/core/time.hpp"
#include "platform/storage/pref_store.hpp"

namespace app {

std::string DescribeProgress() {
  GameData* data = GameData::INSTANCE.get();
  if (!data || !GameConfig::INSTANCE) return "";
  // May be null, in which case the line shows "?" beside the id.
  const ItemConfig* item = GameConfig::INSTANCE->GetItemConfig(data->itemIdUsed);
  std::string line = "[" + std::to_string(static_cast<int64_t>(engine::Time::time())) + "s]";
  line += " coins " + AppUtils::FormatSortNumber(data->coin);
  line += " | strength " + AppUtils::FormatSortNumber(data->strength);
  if (Character* character = Character::INSTANCE.Get())
    line += " | height " + AppUtils::FormatNumber(static_cast<int64_t>(character->GetHeightFt())) + "ft";
  line += " | best " + AppUtils::FormatNumber(data->bestHeightFt) + "ft";
  line += " | item " + (item ? item->name() : std::string("?")) + " (#" + std::to_string(data->itemIdUsed) + ")";
  line += " | speed lv " + std::to_string(data->upgradeLiftingSpeed) + " earn lv " +
          std::to_string(data->upgradeEarningScale);
  if (ViewCurrentItem* view = ViewCurrentItem::INSTANCE.Get()) {
    line += " | x2 ";
    line += view->x2Speed ? "on" : "off";
    line += " auto ";
    line += view->autoClick ? "on" : "off";
  }
  if (const auto health = engine::PrefStore::DefaultStatus(); health.state != engine::PrefStore::State::Saving)
    line += " | PROGRESS NOT SAVED: " + health.reason;
  return line;
}

void StatusLine::Update() {
  // After a long frame the due time skips the missed seconds: from 1.0, a frame at 3.4 prints one
  // line and sets 4.0. It moves on even when there is no line yet.
  if (engine::Time::timeAsDouble() < nextAt_) return;
  while (nextAt_ <= engine::Time::timeAsDouble()) nextAt_ += 1.0;
  std::string line = DescribeProgress();
  if (line.empty()) return;
  std::printf("%s\n", line.c_str());
  // Pushes the line out at once when standard output is a pipe or file, which is usually buffered
  // in blocks.
  std::fflush(stdout);
}

}  // namespace app
