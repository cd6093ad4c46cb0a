// The toast's words for the game server's rank notifications.
#include <gtest/gtest.h>

#include "game/view_leaderboard.hpp"
#include "telemetry/game_server_messages.hpp"

using com::tarvel::sdk::message::SCRankNotify;
using com::tarvel::sdk::message::UserInfo;

namespace {

// With no name the properties stay unset, and the toast falls back to the id cut to eight
// characters: "p000123456789" shows as "p0001234".
UserInfo User(const std::string& id, const std::string& name = "") {
  UserInfo u;
  u.id = id;
  if (!name.empty()) u.properties = std::map<std::string, std::string>{{"name", name}};
  return u;
}

// Only the new rank of the overtaken player is given; the old one is set one place better, so
// belowTo 7 means a drop from 6 to 7.
SCRankNotify Notify(const UserInfo& above, int64_t aboveFrom, int64_t aboveTo, const UserInfo& below, int64_t belowTo) {
  SCRankNotify n;
  n.above = above;
  n.rankAboveFrom = aboveFrom;
  n.rankAboveTo = aboveTo;
  n.below = below;
  n.rankBelowFrom = belowTo - 1;
  n.rankBelowTo = belowTo;
  return n;
}

}  // namespace

TEST(ViewLeaderboard, ToastsSayWhoPassedWhom) {
  struct Case {
    SCRankNotify notify;
    std::string text;
  };
  // The count is rankAboveFrom minus rankAboveTo, so 9 to 6 gives 3, and 2 to 1 takes the
  // singular.
  const Case cases[] = {
      {Notify(User("me"), 9, 6, User("p000004"), 7), "You passed 3 players!"},
      {Notify(User("me"), 2, 1, User("p000004"), 2), "You passed 1 player!"},
      {Notify(User("me"), 0, 4, User("p000004"), 5), ""},  // first on the board: passed no one
      {Notify(User("p000123456789"), 5, 3, User("me"), 4), "p0001234 passed you: now #4"},
      {Notify(User("p000007", "Ava"), 5, 3, User("me"), 4), "Ava passed you: now #4"},
      {Notify(User("p000007"), 5, 3, User("p000008"), 4), ""},  // about others
  };
  for (const Case& c : cases) EXPECT_EQ(ViewLeaderboard::ToastText(c.notify, "me"), c.text);
  // This notification gives text for "me", so the empty result comes from the empty player id.
  EXPECT_EQ(ViewLeaderboard::ToastText(cases[0].notify, ""), "") << "before the server named the player";
}
