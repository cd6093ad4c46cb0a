// The development server's state on both of its stores (its own memory, a
// Redis), and several server processes sharing one Redis.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "devserver_player.hpp"
#include "drain_until.hpp"
#include "platform/core/main_thread.hpp"
#include "support/redis_fixture.hpp"

using namespace engine;
using devserver_test::Player;
using devserver_test::SetHeight;
using testsupport::DevServer;
using testsupport::DevServerOptions;
using testsupport::DrainUntil;
using testsupport::RedisServer;
using json = nlohmann::json;

namespace {

enum class Backend { kEmbedded, kRedis };

// A devserver on the back end asked for (the Redis started first).
struct Server {
  // The Redis has to be running first because its URL goes into the options the devserver starts
  // with. On the embedded back end redisUrl keeps its default.
  explicit Server(Backend backend) {
    DevServerOptions o;
    if (backend == Backend::kRedis) {
      redis.emplace();
      o.redisUrl = redis->Url();
    }
    devserver = std::make_unique<DevServer>(o);
  }
  // Members are destroyed in reverse order, so the devserver goes down while its Redis is still
  // there. Swapping these two fields would take the store away from under a live server.
  std::optional<RedisServer> redis;
  std::unique_ptr<DevServer> devserver;
};

// Asks for the board from its first row; the single name in properties becomes a JSON array, and
// brings back the heights that Rows prints.
json Top(Player& p, int rows) {
  return p.Ask("leader_board", {{"leaderBoardId", 0}, {"from", 0}, {"to", rows}, {"properties", {"bestHeightFt"}}});
}

// "id:rank:height" of each row, best first.
std::vector<std::string> Rows(const json& reply) {
  // Flattens a reply to texts such as "p:2:80", so one vector comparison checks ids, ranks,
  // heights and order together. A row without a height shows "-" instead of throwing.
  std::vector<std::string> rows;
  for (const auto& u : reply["userInfos"]) {
    rows.push_back(u["id"].get<std::string>() + ":" + std::to_string(u["rank"].get<int>()) + ":" +
                   u["properties"].value("bestHeightFt", "-"));
  }
  return rows;
}

// The parameter picks the store, so each TEST_P below runs once per back end and both must give
// the same answers.
class DevServerStore : public testing::TestWithParam<Backend> {};

}  // namespace

TEST_P(DevServerStore, BoardsOrderByHeightWithTiesToWhoeverGotThereFirst) {
  Server server(GetParam());
  // Held by pointer because a Player's handlers keep its address, which a growing vector of plain
  // Players would change.
  std::vector<std::unique_ptr<Player>> players;
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    players.push_back(std::make_unique<Player>(*server.devserver));
    ids.push_back(players.back()->InitSession(nullptr)["userInfo"]["id"]);
  }
  Player &a = *players[0], &b = *players[1], &c = *players[2], &d = *players[3], &e = *players[4];
  const std::string &ia = ids[0], &ib = ids[1], &ic = ids[2], &id = ids[3], &ie = ids[4];
  struct Step {
    Player* who;
    std::string height;
    std::vector<std::string> board;  // after the step
  };
  // The steps build on each other, each board being the state left by the steps before it. The
  // rule under test is height first, then time of arrival at that height: c reaches 80 last and
  // lands third behind b and d, while sending 50 a second time leaves c fourth behind a.
  const Step steps[] = {
      {&a, "50", {ia + ":1:50"}},
      {&b, "80", {ib + ":1:80", ia + ":2:50"}},
      {&c, "50", {ib + ":1:80", ia + ":2:50", ic + ":3:50"}},  // a tie: a got there first
      {&d, "80", {ib + ":1:80", id + ":2:80", ia + ":3:50", ic + ":4:50"}},
      {&e, "10", {ib + ":1:80", id + ":2:80", ia + ":3:50", ic + ":4:50", ie + ":5:10"}},
      {&c, "50", {ib + ":1:80", id + ":2:80", ia + ":3:50", ic + ":4:50", ie + ":5:10"}},  // the same text again
      {&c, "80", {ib + ":1:80", id + ":2:80", ic + ":3:80", ia + ":4:50", ie + ":5:10"}},  // behind the earlier 80s
      {&e, "tall", {ib + ":1:80", id + ":2:80", ic + ":3:80", ia + ":4:50"}},             // no number: off the board
  };
  for (const auto& step : steps) {
    SetHeight(*step.who, step.height);
    EXPECT_EQ(Rows(Top(a, 10)), step.board) << "after " << step.height;
  }
  // c's move past a told a.
  ASSERT_TRUE(DrainUntil([&] { return !a.rankNotifies.empty(); }));
  // Earlier steps may have sent a notices too, such as d's 80, so the last one is read. In it c is
  // the one above, and a drops from 3 to 4.
  EXPECT_EQ(a.rankNotifies.back()["above"]["id"], ic);
  EXPECT_EQ(a.rankNotifies.back()["rankBelowFrom"], 3);
  EXPECT_EQ(a.rankNotifies.back()["rankBelowTo"], 4);

  // One row each side of a is asked for, but a is last at rank 4 since e left the board, so only c
  // and a come back.
  auto mine = a.Ask("my_rank", {{"leaderBoardId", 0}, {"above", 1}, {"below", 1}, {"properties", {"bestHeightFt"}}});
  EXPECT_EQ(Rows(mine), (std::vector<std::string>{ic + ":3:80", ia + ":4:50"}));
  // A player without a place still gets a row of their own, with rank 0 standing for "not ranked".
  auto offBoard = e.Ask("my_rank", {{"leaderBoardId", 0}, {"above", 1}, {"below", 1}, {"properties", nullptr}});
  EXPECT_EQ(offBoard["userInfos"][0]["rank"], 0);
  // The total counts ranked players only: five are connected, but e's height is not a number,
  // which leaves 4.
  auto rank = b.Ask("fetch_rank", {{"leaderBoardId", 0}, {"userId", ia}});
  EXPECT_EQ(rank["rank"], 4);
  EXPECT_EQ(rank["total"], 4);
  // The scores above 50 and up to 80 belong to b, d and c; a's 50 falls out because the start is
  // exclusive. Offset 1 then skips b. The rows keep their rank on the whole board, so d is still
  // 2, not 1.
  auto range = b.Ask("range_board", {{"leaderBoardId", 0}, {"startScore", 50}, {"startScoreInclusive", false},
                                     {"endScore", 80}, {"endScoreInclusive", true}, {"offset", 1}, {"count", 5},
                                     {"properties", {"bestHeightFt"}}});
  EXPECT_EQ(Rows(range), (std::vector<std::string>{id + ":2:80", ic + ":3:80"}));
}

TEST_P(DevServerStore, PlayersSessionsAndLogsAreKept) {
  Server server(GetParam());
  json first;
  {
    // The block closes this connection before the next one opens, so what is found later can come
    // only from the server's store.
    Player p(*server.devserver);
    first = p.InitSession(nullptr);
    SetHeight(p, "42");
    EXPECT_EQ(p.Ask("log", {{"event", "lift"}, {"item", "3"}})["ok"], true);
    auto session = p.Ask("game_session", {{"sessionTime", 12.5}, {"launchCount", 1}, {"sessionId", nullptr}});
    // Sending the id of the first reply updates that session instead of opening another, which is
    // why one session with time 20 is expected below, not 12.5 or two entries.
    auto again = p.Ask("game_session", {{"sessionTime", 20}, {"launchCount", 1}, {"sessionId", session["id"]}});
    EXPECT_EQ(again["id"], session["id"]);
  }
  // Another connection (on Redis it could be another process) finds it all.
  Player p(*server.devserver);
  auto back = p.InitSession(first["accessToken"]);
  EXPECT_EQ(back["userInfo"]["id"], first["userInfo"]["id"]);
  EXPECT_EQ(back["userInfo"]["properties"]["bestHeightFt"], "42");
  EXPECT_EQ(back["userInfo"]["rank"], 1);
  const json state = server.devserver->DebugState();
  ASSERT_EQ(state["players"].size(), 1u);
  // The debug state must not give out even the hash of a player's token.
  EXPECT_FALSE(state["players"][0].contains("tokenHash"));
  ASSERT_EQ(state["sessions"].size(), 1u);
  EXPECT_EQ(state["sessions"][0]["sessionTime"], 20);
  ASSERT_EQ(state["log"].size(), 1u);
  EXPECT_EQ(state["log"][0]["item"], "3");
  EXPECT_EQ(state["log"][0]["playerId"], first["userInfo"]["id"]);
}

// The lambda names the instances, so a failure reads as Redis or Embedded rather than as an index.
INSTANTIATE_TEST_SUITE_P(Backends, DevServerStore, testing::Values(Backend::kEmbedded, Backend::kRedis),
                         [](const auto& backend) { return backend.param == Backend::kRedis ? "Redis" : "Embedded"; });

// The two servers share nothing but the Redis, so B's notice has to travel through it from the
// process that handled A's height.
TEST(DevServerOnRedis, APlayerOnOneProcessPassingAPlayerOnAnotherReachesTheOthersSocket) {
  RedisServer redis;
  DevServerOptions o;
  o.redisUrl = redis.Url();
  DevServer serverA(o), serverB(o);
  Player onA(serverA), onB(serverB);
  onA.InitSession(nullptr);
  const json bId = onB.InitSession(nullptr)["userInfo"]["id"];
  // B stands first with 100, and A enters second with 10. A's 150 then swaps them, so B is told of
  // a fall from 1 to 2.
  SetHeight(onB, "100");
  SetHeight(onA, "10");
  SetHeight(onA, "150");  // A passes B
  ASSERT_TRUE(DrainUntil([&] { return !onB.rankNotifies.empty(); }));
  EXPECT_EQ(onB.rankNotifies[0]["below"]["id"], bId);
  EXPECT_EQ(onB.rankNotifies[0]["rankBelowFrom"], 1);
  EXPECT_EQ(onB.rankNotifies[0]["rankBelowTo"], 2);
  // Earlier heights push ranks as well, so the wait is for the latest push to say 2, not just for
  // any push.
  ASSERT_TRUE(DrainUntil([&] { return !onB.updateRanks.empty() && onB.updateRanks.back()["rank"] == 2; }));
  // A's own push crosses Redis too: it may arrive after B's.
  EXPECT_TRUE(DrainUntil([&] { return !onA.updateRanks.empty() && onA.updateRanks.back()["rank"] == 1; }));
  // Both processes read the same board.
  EXPECT_EQ(Rows(Top(onA, 5)), Rows(Top(onB, 5)));
}

TEST(DevServerOnRedis, ARedisRestartLeavesTheServerAnsweringErrorsThenWorkingAgain) {
  RedisServer redis;
  DevServerOptions o;
  o.redisUrl = redis.Url();
  DevServer server(o);
  Player p(server);
  p.InitSession(nullptr);
  SetHeight(p, "30");

  // From here the server has lost its store but keeps its connection to p; each request must still
  // get an ack, or Ask would fail its wait.
  redis.Stop();
  // Every request is answered, with an error, while Redis is away.
  EXPECT_TRUE(SetHeight(p, "31").contains("error"));
  EXPECT_TRUE(Top(p, 5).contains("error"));
  EXPECT_TRUE(p.Ask("log", {{"event", "lift"}}).contains("error"));
  ASSERT_TRUE(server.Running());

  redis.Start();  // empty: persistence is off
  json again;
  // The server may need a while to reach Redis again, so each round opens a new connection and
  // tries init_session until the reply carries no error.
  ASSERT_TRUE(DrainUntil([&] {
    again = Player(server).InitSession(nullptr);
    return !again.contains("error");
  }));
  Player q(server);
  q.InitSession(nullptr);
  SetHeight(q, "12");
  // The 30 set before the stop went with the old data, and the players made while waiting have no
  // height, so q's row is the only one. The log is empty too: the request refused during the
  // outage was not kept for later.
  EXPECT_EQ(Rows(Top(q, 5)).size(), 1u);
  EXPECT_EQ(server.DebugState()["log"].size(), 0u);
}
