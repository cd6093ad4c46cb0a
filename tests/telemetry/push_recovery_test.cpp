// Rank pushes the server sends while the game's link is briefly down reach
// the game after it reconnects: the client offers its session back, the
// server restores it with what it missed, and the reconnection is still
// introduced once. Against the real development server, on its own store
// and on Redis with the push made by another server process.
#include <gtest/gtest.h>

#include "game_server_test_support.hpp"
#include "platform/net/devserver_player.hpp"
#include "support/redis_fixture.hpp"

using gameservertest::RemotePref;
using Tarvel::ServerLogger;
using namespace com::tarvel::sdk::message;

namespace {

class PushRecoveryTest : public gameservertest::GameServerTest {
 protected:
  // A client on `url` whose first connection is introduced, counting the
  // rank pushes it hears.
  ServerLogger* Connected(const std::string& url) {
    ServerLogger* client = MakeClient(/*activate=*/false);
    client->serverAddress = url;
    h.Frames(1);
    EXPECT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
    updates_ = client->OnUpdateRank.Connect([this](const SCUpdateRank&) { ++updateRanks; });
    return client;
  }

  // The server closes the client's transport (a drop the client takes for a
  // lost link), and the client sees it.
  void Drop(ServerLogger* client, const nlohmann::json& how = nlohmann::json::object()) {
    client->SocketManager()->Emit("debug_drop", nlohmann::json::array({how}));
    ASSERT_TRUE(WaitFor([&] { return !client->IsConnected(); }));
  }

  static size_t InitSessions(const nlohmann::json& state) {
    size_t n = 0;
    for (const auto& r : state["received"]) n += r["event"] == "init_session";
    return n;
  }

  int updateRanks = 0;
  engine::Connection updates_;
};

}  // namespace

TEST_F(PushRecoveryTest, APushSentWhileTheLinkIsDownArrivesOnceAfterTheReconnection) {
  ServerLogger* client = Connected(server.Url());
  const std::string myId = *RemotePref::Instance().UserInfo->id;
  Drop(client, {{"push", {{"event", "update_rank"}, {"args", {{{"id", myId}, {"rank", 7}, {"total", 9}}}}}}});
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced() && updateRanks > 0; }));
  EXPECT_TRUE(client->SocketManager()->Recovered());
  EXPECT_TRUE(h.log().Contains("ReceiveUpdateRank: {\"id\":\"" + myId + "\",\"rank\":7"));
  EXPECT_EQ(updateRanks, 1);
  EXPECT_EQ(InitSessions(server.DebugState()), 2u) << "the first connection and the reconnection, once each";
}

// The link to one process drops; while the client is away a player on
// another process passes it on the board; the client comes back and hears
// of it, from the stream the processes share.
TEST_F(PushRecoveryTest, APushMadeByAnotherProcessWhileTheLinkIsDownArrivesAfterTheReconnection) {
  server.Stop();
  testsupport::RedisServer redis;
  testsupport::DevServerOptions onRedis;
  onRedis.redisUrl = redis.Url();
  testsupport::DevServer mine(onRedis);
  testsupport::DevServer other(onRedis);
  ServerLogger* client = Connected(mine.Url());
  client->UpdateProperty(Tarvel::ObjectArray{"bestHeightFt", 10});
  ASSERT_TRUE(WaitFor([&] { return client->Reports().Kept().Count() == 0 && updateRanks > 0; }));
  devserver_test::Player rival(other.Url());
  rival.InitSession(nullptr);
  updateRanks = 0;

  Drop(client);
  mine.Pause();  // the client's next attempts wait until the push is made
  devserver_test::SetHeight(rival, "50");
  mine.Resume();
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced() && updateRanks > 0; }));
  EXPECT_TRUE(client->SocketManager()->Recovered());
  EXPECT_TRUE(h.log().Contains("\"rank\":2"));
}
