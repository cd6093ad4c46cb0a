// The development server's game behaviour, as our client sees it.
#include <gtest/gtest.h>

#include "devserver_player.hpp"
#include "drain_until.hpp"
#include "platform/core/main_thread.hpp"

using namespace engine;
using namespace engine::net;
using testsupport::DevServer;
using testsupport::DrainUntil;
using json = nlohmann::json;
using devserver_test::Player;
using devserver_test::SetHeight;

// A token has to outlive both the connection and the server process, while a token the server does
// not know must never be adopted as a new player's own.
TEST(DevServer, TokensItIssuedFindTheirPlayerAgainAfterARestartAndUnknownOnesGetANewPlayer) {
  DevServer server;
  json first;
  {
    // The first connection ends with this block, before the restart, so the second Player depends
    // on the token alone to be recognised.
    Player p(server);
    first = p.InitSession(nullptr);
  }
  ASSERT_TRUE(first["accessToken"].is_string());
  EXPECT_EQ(first["userInfo"]["country"], "JP");
  server.Restart();

  Player p(server);
  auto again = p.InitSession(first["accessToken"]);
  EXPECT_EQ(again["userInfo"]["id"], first["userInfo"]["id"]);
  EXPECT_EQ(again["accessToken"], first["accessToken"]);
  // Sent on the connection that already belongs to the first player: the unknown token still leads
  // to a different player with a freshly issued token.
  auto stranger = p.InitSession("not-a-token-it-issued");
  EXPECT_NE(stranger["userInfo"]["id"], first["userInfo"]["id"]);
  EXPECT_NE(stranger["accessToken"], "not-a-token-it-issued");
}

TEST(DevServer, BoardsRankByBestHeightAndAnOvertakenPlayerIsTold) {
  DevServer server;
  Player a(server), b(server);
  const json aId = a.InitSession(nullptr)["userInfo"]["id"];
  b.InitSession(nullptr);
  // With 50 and 10, a is first and b second. The 80 swaps them, so the notice to a gives its own
  // move as 1 to 2 and b's new rank as 1.
  SetHeight(a, "50");
  SetHeight(b, "10");
  SetHeight(b, "80");  // b passes a
  ASSERT_TRUE(DrainUntil([&] { return !a.rankNotifies.empty(); }));
  EXPECT_EQ(a.rankNotifies[0]["rankBelowFrom"], 1);
  EXPECT_EQ(a.rankNotifies[0]["rankBelowTo"], 2);
  EXPECT_EQ(a.rankNotifies[0]["rankAboveTo"], 1);
  EXPECT_EQ(a.updateRanks.back()["rank"], 2);
  EXPECT_EQ(b.updateRanks.back()["rank"], 1);

  auto top = a.Ask("leader_board", {{"leaderBoardId", 0}, {"from", 0}, {"to", 10}, {"properties", {"bestHeightFt"}}});
  ASSERT_EQ(top["userInfos"].size(), 2u);
  EXPECT_EQ(top["userInfos"][0]["properties"]["bestHeightFt"], "80");
  EXPECT_EQ(top["userInfos"][1]["rank"], 2);
  // Nobody is below a, so the reply holds b's row and then a's own, at index 1.
  auto mine = a.Ask("my_rank", {{"leaderBoardId", 0}, {"above", 1}, {"below", 1}, {"properties", nullptr}});
  ASSERT_EQ(mine["userInfos"].size(), 2u);
  EXPECT_EQ(mine["userInfos"][1]["id"], aId);
  // Only b's 80 lies from 60 up to but not including 100; a's 50 is too low.
  auto range = a.Ask("range_board", {{"leaderBoardId", 0}, {"startScore", 60}, {"startScoreInclusive", true},
                                     {"endScore", 100}, {"endScoreInclusive", false}, {"offset", 0}, {"count", 5},
                                     {"properties", nullptr}});
  EXPECT_EQ(range["count"], 1);
}

// The errors are compared as whole texts, so rewording one in the server means changing it here as
// well.
TEST(DevServer, MessagesOfTheWrongShapeAreRefusedWithAReason) {
  DevServer server;
  Player p(server);
  struct Case {
    std::string event;
    json message;
    std::string error;
  };
  // Before an accepted init_session the game's events are refused whatever
  // their shape.
  const Case beforeInit[] = {
      {"game_session", {{"sessionTime", 1}}, "game_session before init_session"},
      {"log", {{"type", "a"}, {"event", "ad"}}, "log before init_session"},
      {"init_session", {{"platform", "four"}}, "init_session.platform must be a 32-bit integer"},
      {"init_session", json::array({1}), "init_session needs a JSON object, got an array"},
  };
  // All cases share one connection, so both init_session messages here must be refused: an
  // accepted one would open the session early. Ask wraps its message, so the array case arrives as
  // one array argument.
  for (const auto& c : beforeInit) EXPECT_EQ(p.Ask(c.event, c.message)["error"], c.error) << c.event;
  p.InitSession(nullptr);
  // These need the accepted session above; without it the log cases would stop at "before
  // init_session" and never reach the checks of their fields.
  const Case afterInit[] = {
      {"log", {{"type", 3}, {"event", "x"}}, "log value of \"type\" must be a text"},
      {"log", {{"type", "a"}}, "log needs a text \"event\""},
      {"no_such_event", json::object(), "unknown event no_such_event"},
  };
  for (const auto& c : afterInit) EXPECT_EQ(p.Ask(c.event, c.message)["error"], c.error) << c.event;
  // A well-formed log still succeeds, which shows that the refusals did not cost the player the
  // connection or the session.
  EXPECT_EQ(p.Ask("log", {{"type", "a"}, {"event", "ad"}})["ok"], true);
}
