// The game-server client against a server that means harm: the development
// server's debug hooks send replies nested 60,000 levels deep, an
// init_session reply cut off inside its token, replies and broken frames
// full of tokens, and a flood of large replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game_server_test_support.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/secret_texts.hpp"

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

// Random texts with tokens in them (at any depth, repeated, bare, escaped,
// in queries), cut anywhere, reach the client as broken frames (the end of a
// truncated init_session, the event name of a nested reply) and as replies
// of every kind the client reads and logs: no line, in the log or on
// standard error, shows a piece of any of them, nor of the token the
// client holds.
TEST_F(HostileServerTest, RepliesAndBrokenFramesFullOfTokensLeaveNoPieceOfATokenInAnyLine) {
  ServerLogger* client = Connected();
  const std::string stored = *RemotePref::Instance().AccessToken;
  std::vector<std::string> storedPieces;
  for (size_t at = 0; at + 8 <= stored.size(); ++at) storedPieces.push_back(stored.substr(at, 8));
  secrettexts::LeakFinder leaks(storedPieces);

  const std::vector<std::string> replies = {"init_session", "game_session", "leader_board", "my_rank",
                                            "rank_notify",  "update_rank",  "range_board",  "user_info"};
  constexpr uint32_t kSeed = 20270106;
  secrettexts::SecretTexts texts(kSeed);
  std::mt19937 rng(kSeed);
  auto toStderr = std::make_shared<engine::StderrSink>();
  h.log().Clear();
  testing::internal::CaptureStderr();
  engine::Log::AddSink(toStderr);
  constexpr int kRounds = 48;
  for (int n = 0; n < kRounds; ++n) {
    const secrettexts::SecretText secret = texts.Next();
    leaks.Add(secrettexts::SecretTexts::Pieces(secret));
    if (n % 3 == 2) {
      // A reply of each kind in turn: the text's JSON where it is an object,
      // else the text under "data", with an access token of its own;
      // answered once the server has pushed it.
      const auto parsed = nlohmann::json::parse(secret.text, nullptr, false);
      nlohmann::json message = parsed.is_object() ? parsed : nlohmann::json{{"data", secret.text}};
      const secrettexts::SecretText issued{{}, {texts.Token(true)}};
      leaks.Add(secrettexts::SecretTexts::Pieces(issued));
      message["accessToken"] = issued.tokens[0];
      bool pushed = false;
      client->SocketManager()->Emit(
          "debug_push",
          nlohmann::json::array({{{"event", replies[static_cast<size_t>(n / 3) % replies.size()]},
                                  {"args", nlohmann::json::array({message})}}}),
          [&](const nlohmann::json&) { pushed = true; });
      ASSERT_TRUE(WaitFor([&] { return pushed; })) << n;
      continue;
    }
    const size_t length = n % 4 == 0 ? secret.text.size() : rng() % (secret.text.size() + 1);
    const std::string text = secret.text.substr(0, length) + "x";  // never empty: the server's default would stand
    SendFrames(client, n % 3 == 0 ? nlohmann::json{{"kinds", {"truncated_init_session"}}, {"token", text}}
                                  : nlohmann::json{{"kinds", {"nested"}}, {"event", text}, {"depth", 200}});
  }
  engine::Log::RemoveSink(toStderr);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_GE(h.log().Count("EVENT payload"), static_cast<size_t>(kRounds / 2)) << "the broken frames were refused";
  for (const std::string& line : h.log().Texts()) EXPECT_EQ(leaks.In(line), "") << "seed " << kSeed << ": " << line;
  EXPECT_EQ(leaks.In(written), "") << "seed " << kSeed << " on standard error:\n" << written;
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
