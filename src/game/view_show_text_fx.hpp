// The pool of floating "+strength" texts shown at each completed lift. The
// entries are used in turn, whether or not the last use is still showing.
//
// Each text starts in one of ROWS rows of the pool's field, at a random
// place across it: a row that no other showing text holds, or, when every
// row is held, the row of the text shown longest ago, which then hides. All
// texts rise alike, so two showing texts stay at least a row apart (less
// the rise) and never run into each other ("+28" and "+28" read "+2828").
#pragma once

#include <cstdint>
#include <vector>

#include "game/item_text_fx.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

class ViewShowTextFx : public engine::Behaviour {
 public:
  static constexpr int ROWS = 3;
  // Each row's start may move up or down by this much (the pool's units),
  // so the texts do not look lined up.
  static constexpr float ROW_JITTER = 15;

  static inline engine::ProcessLocal<engine::Ref<ViewShowTextFx>> INSTANCE{};

  // At least one entry.
  std::vector<engine::Ref<ItemTextFx>> listTextFxStrength;

  void Awake() override;
  void ShowStrengthFx(int64_t dStrength);

  int32_t nextIndex() const { return indexTextFxStrength; }
  // The middle of row `row` (0 at the bottom of the field).
  static float RowY(int row);

 private:
  int PickRow(int32_t entry);

  int32_t indexTextFxStrength = 0;
  // Per entry: the row of its last use and when (a count of uses).
  std::vector<int> rowOf;
  std::vector<int64_t> shownAt;
  int64_t shows = 0;
};
