/*
 * Gives each strength gain the next text of the pool and a place to start from. ShowStrengthFx
 * takes the entries in turn and asks PickRow for a row. Both work on rowOf and shownAt, which
 * PickRow sizes before ShowStrengthFx writes the new use into them.
 */
#include "game/view_show_text_fx.hpp"

#include "game/app_utils.hpp"
#include "platform/core/log.hpp"

void ViewShowTextFx::Awake() { INSTANCE = this; }

// The rows keep their jitter inside the field.
float ViewShowTextFx::RowY(int row) {
  const float half = ItemTextFx::RANGE_Y - ROW_JITTER;
  // Spreads the rows evenly from -half to half: with three rows and a half of 40 they lie at -40,
  // 0 and 40. ROWS must be at least 2, or this divides by zero.
  return -half + 2 * half * static_cast<float>(row) / (ROWS - 1);
}

int ViewShowTextFx::PickRow(int32_t entry) {
  const auto count = static_cast<int32_t>(listTextFxStrength.size());
  // Follows the pool's size; an entry not used yet gets row -1 and is passed over below.
  rowOf.resize(count, -1);
  shownAt.resize(count, 0);
  // Which entry holds each row now (the entry about to be used holds none).
  std::vector<int32_t> holder(ROWS, -1);
  for (int32_t i = 0; i < count; ++i) {
    const ItemTextFx* fx = listTextFxStrength[i].Get();
    if (i == entry || !fx || !fx->IsShowing() || rowOf[i] < 0) continue;
    const int row = rowOf[i];
    // If several showing texts share a row, the latest one decides the row's age.
    if (holder[row] < 0 || shownAt[i] > shownAt[holder[row]]) holder[row] = i;
  }
  std::vector<int> free;
  for (int row = 0; row < ROWS; ++row)
    if (holder[row] < 0) free.push_back(row);
  if (!free.empty()) return free[AppUtils::RandomInt(0, static_cast<int>(free.size()))];
  int oldest = 0;
  // No row is free here, so each holder is a valid index.
  for (int row = 1; row < ROWS; ++row)
    if (shownAt[holder[row]] < shownAt[holder[oldest]]) oldest = row;
  // Every text that shares the row goes, the older ones included.
  for (int32_t i = 0; i < count; ++i)
    if (i != entry && rowOf[i] == oldest)
      if (ItemTextFx* fx = listTextFxStrength[i].Get()) fx->Hide();
  return oldest;
}

void ViewShowTextFx::ShowStrengthFx(int64_t dStrength) {
  const auto count = static_cast<int32_t>(listTextFxStrength.size());
  if (count == 0) {
    engine::Log::Error("ViewShowTextFx: the pool of floating texts is empty; no text is shown");
    return;
  }
  // The list is public and may have shrunk since the last use.
  if (indexTextFxStrength >= count) indexTextFxStrength = 0;
  const int32_t index = indexTextFxStrength;
  if (ItemTextFx* entry = listTextFxStrength[index].Get()) {
    const int row = PickRow(index);
    rowOf[index] = row;
    shownAt[index] = ++shows;
    const float x = AppUtils::RandomFloat(-ItemTextFx::RANGE_X, ItemTextFx::RANGE_X);
    const float y = RowY(row) + AppUtils::RandomFloat(-ROW_JITTER, ROW_JITTER);
    entry->Show("+" + AppUtils::FormatNumber(dStrength), {x, y});
  }
  // Moves on past an empty reference too, so one gap does not block the pool. Four entries go 0,
  // 1, 2, 3, 0.
  ++indexTextFxStrength;
  if (indexTextFxStrength > count - 1) indexTextFxStrength = 0;
}
