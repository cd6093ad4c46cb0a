// The names of the game's events on the bus, for code that needs the name
// itself rather than the event class (game_events.hpp binds each class to
// its name).
#pragma once

class EventConst {
 public:
  EventConst() = delete;

  static constexpr const char* UPDATE_COIN = "UPDATE_COIN";
  static constexpr const char* UPDATE_STRENGTH = "UPDATE_STRENGTH";
  static constexpr const char* USE_ITEM = "USE_ITEM";
};
