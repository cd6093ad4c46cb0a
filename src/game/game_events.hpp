// The game's events, pushed by the progress record (game_data.hpp) after it
// changes. They carry no values: handlers read the new state from
// GameData::INSTANCE, which is already changed when they run.
#pragma once

#include "framework/base_event.hpp"
#include "game/event_const.hpp"

// The coin balance changed.
class UpdateCoinEvent : public TarvelCommon::BaseEvent {};
TARVEL_EVENT(UpdateCoinEvent, EventConst::UPDATE_COIN, true);

// The strength carried changed.
class UpdateStrengthEvent : public TarvelCommon::BaseEvent {};
TARVEL_EVENT(UpdateStrengthEvent, EventConst::UPDATE_STRENGTH, true);

// Another item is equipped.
class UseItemEvent : public TarvelCommon::BaseEvent {
 public:
  UseItemEvent() = default;
  explicit UseItemEvent(bool unlocked) : isUnlockNewItem(unlocked) {}

  // True when the item was just bought or won, false when an owned item was
  // merely equipped.
  bool isUnlockNewItem = false;
};
TARVEL_EVENT(UseItemEvent, EventConst::USE_ITEM, true);
