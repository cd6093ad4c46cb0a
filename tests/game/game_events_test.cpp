/*
 * Checks what the game events carry once constructed: the message name and log flag, read through
 * BaseEvent, and a new-unlock flag that stays false unless passed as true.
 */
#include "game/game_events.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(GameEvents, EachEventCarriesItsNameAndTheLogFlag) {
  UpdateCoinEvent coin;
  UpdateStrengthEvent strength;
  UseItemEvent useItem;
  const std::pair<TarvelCommon::BaseEvent*, const char*> cases[] = {
      {&coin, "UPDATE_COIN"},
      {&strength, "UPDATE_STRENGTH"},
      {&useItem, "USE_ITEM"},
  };
  for (const auto& [event, name] : cases) {
    // Must stop the test here: the next line dereferences the optional.
    ASSERT_TRUE(event->messageName().has_value()) << name;
    EXPECT_EQ(*event->messageName(), name);
    EXPECT_TRUE(event->log()) << name;
  }
}

TEST(GameEvents, UseItemIsANewUnlockOnlyWhenSaidSo) {
  EXPECT_FALSE(UseItemEvent().isUnlockNewItem);
  EXPECT_FALSE(UseItemEvent(false).isUnlockNewItem);
  EXPECT_TRUE(UseItemEvent(true).isUnlockNewItem);
}
