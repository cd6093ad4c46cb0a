// The game-server client against a server that means harm: the development
// server's debug hooks send replies nested 60,000 levels deep, an
// init_session reply cut off inside its token, and a flood of large replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_server_test_support.hpp"
#include "platform/core/main_thread.hpp"

using gameservertest::RemotePref;
using Tarvel::ServerLogger;
using namespace com::tarvel::sdk::message;

namespace {

class HostileServerTest : public gameservertest::GameServerTest {
 protected:
  // Asks the server for raw frames and waits until they have all arrived
  // (the server says "debug_after" after them).
  void SendFrames(ServerLogger* client, const nlohmann::json& request) {
    int after = 0;
    const auto sub = client->SocketManager()->On("debug_after", [&](auto&, auto&, auto&) { ++after; });
    client->SocketManager()->Emit("debug_bad_frame", nlohmann::json::array({request}));
    ASSERT_TRUE(WaitFor([&] { return after == 1; }));
    client->SocketManager()->Off(sub);
  }

  ServerLogger* Connected() {
    ServerLogger* client = MakeClient();
    EXPECT_TRUE(WaitFor([&] { return client->IsConnected() && RemotePref::Instance().AccessToken.has_value(); }));
    return client;
  }
};

TEST_F(HostileServerTest, AReplyNestedSixtyThousandLevelsDeepIsRefusedWithOneLineForEveryReplyKind) {
  ServerLogger* client = Connected();
  int heard = 0;
  client->OnLeaderBoard.ConnectForLife([&](const SCLeaderBoard&) { ++heard; });
  client->OnMyRank.ConnectForLife([&](const SCMyRank&) { ++heard; });
  client->OnRankNotify.ConnectForLife([&](const SCRankNotify&) { ++heard; });
  client->OnUpdateRank.ConnectForLife([&](const SCUpdateRank&) { ++heard; });
  client->OnRangeBoard.ConnectForLife([&](const SCRangeBoard&) { ++heard; });
  client->OnUserInfo.ConnectForLife([&](const SCUserInfo&) { ++heard; });
  const std::string token = *RemotePref::Instance().AccessToken;

  const std::vector<std::string> kinds = {"init_session", "game_session", "leader_board", "my_rank",
                                          "rank_notify",  "update_rank",  "range_board",  "user_info"};
  for (const auto& event : kinds) {
    h.log().Clear();
    SendFrames(client, {{"kinds", {"nested"}}, {"event", event}, {"depth", 60000}});
    EXPECT_EQ(h.log().Count("payload refused, nested deeper than 128 levels"), 1u) << event;
  }
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(RemotePref::Instance().AccessToken, token);  // the stored session is untouched
  EXPECT_TRUE(client->IsConnected());

  // The connection goes on serving well-formed replies.
  client->GetLeaderBoard(0, 0, 5, {});
  EXPECT_TRUE(WaitFor([&] { return heard == 1; }));
}

TEST_F(HostileServerTest, AnInitSessionReplyCutOffInsideItsTokenLeavesNoPieceOfTheTokenInTheLog) {
  ServerLogger* client = Connected();
  const std::string stored = *RemotePref::Instance().AccessToken;
  const std::string token = "Hx7Q-secret-token-" + std::string(40, 'k') + "-end";
  h.log().Clear();
  SendFrames(client, {{"kinds", {"truncated_init_session"}}, {"token", token}});

  EXPECT_TRUE(h.log().ContainsError("EVENT payload is not JSON"));
  EXPECT_TRUE(h.log().Contains(R"(["init_session",{"accessToken":"***)"));
  for (const std::string& line : h.log().Texts()) {
    // Not the token, nor any 8-character piece of it.
    for (size_t at = 0; at + 8 <= token.size(); ++at)
      ASSERT_EQ(line.find(token.substr(at, 8)), std::string::npos) << line;
  }
  EXPECT_EQ(RemotePref::Instance().AccessToken, stored);
  EXPECT_TRUE(client->IsConnected());
}

TEST_F(HostileServerTest, AFloodOfLargeRepliesIsHandledInBoundedFramesWithShortLogLines) {
  ServerLogger* client = Connected();
  int heard = 0;
  client->OnLeaderBoard.ConnectForLife([&](const SCLeaderBoard&) { ++heard; });
  h.log().Clear();
  constexpr int kReplies = 24;
  client->SocketManager()->Emit("debug_flood", nlohmann::json::array({{{"count", kReplies}, {"size", 900 * 1024}}}));
  // A main thread that takes nothing for a while (a long frame): the network
  // thread must stop reading once the queue holds its bound, not take in the
  // whole flood (21 MB). It may be one reply past the bound.
  using Clock = std::chrono::steady_clock;
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  std::optional<Clock::time_point> full;  // when the queue first passed its bound
  size_t mostPending = 0;
  while (Clock::now() < giveUp && (!full || Clock::now() - *full < std::chrono::milliseconds(500))) {
    mostPending = std::max(mostPending, engine::MainThread::PendingBytes());
    if (!full && mostPending > engine::MainThread::kBackPressureBytes) full = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(mostPending, engine::MainThread::kBackPressureBytes);
  EXPECT_LE(mostPending, engine::MainThread::kBackPressureBytes + 1024 * 1024);
  ASSERT_TRUE(WaitFor([&] { return heard == kReplies; }))
      << heard << " heard; log: " << (h.log().Texts().empty() ? "" : h.log().Texts().back().substr(0, 300));
  EXPECT_EQ(h.log().Count("ReceiveLeaderBoard: "), static_cast<size_t>(kReplies));
  for (const auto& line : h.log().Texts()) EXPECT_LE(line.size(), engine::Log::kMaxLineBytes + 32);
  EXPECT_TRUE(h.log().Contains(" bytes)"));  // the excerpt names the reply's size
  EXPECT_TRUE(client->IsConnected());
}

}  // namespace
