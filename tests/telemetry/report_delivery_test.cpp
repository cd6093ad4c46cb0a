// The game server's reports delivered exactly once: kept until the server
// acknowledges them, sent again after a loss or a refusal in the order they
// were made, and nothing but the introduction before the server answered it.
// Against the real development server (and Redis where the server's store
// must fail).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game_server_test_support.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/storage/pref_store.hpp"
#include "support/harness.hpp"
#include "support/redis_fixture.hpp"
#include "telemetry/report_delivery.hpp"

using Tarvel::ObjectArray;
using Tarvel::ReportDelivery;
using Tarvel::ServerLogger;

namespace {

class ReportDeliveryTest : public gameservertest::GameServerTest {
 protected:
  // The client's retries run in its frames: frames go on while waiting.
  bool WaitWithFrames(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    return testsupport::DrainUntil(
        [&] {
          h.Frames(1);
          return done();
        },
        timeout);
  }

  static bool OutboxEmpty() { return engine::PrefStore::Default().OutboxCount() == 0; }

  // The stored "log" rows of `server`, by their event's name.
  static std::map<std::string, int> StoredLogs(const testsupport::DevServer& server) {
    std::map<std::string, int> count;
    const nlohmann::json state = server.DebugState();
    for (const auto& row : state["log"]) ++count[row.value("event", "")];
    return count;
  }

  // The names of the events the server received, in order.
  static std::vector<std::string> ReceivedOrder(const testsupport::DevServer& server) {
    std::vector<std::string> order;
    const nlohmann::json state = server.DebugState();
    for (const auto& r : state["received"]) order.push_back(r["event"]);
    return order;
  }
};

}  // namespace

// What a connection's emitter was given: whether each report asked for an
// answer, and the callbacks of those that did.
struct Emitted {
  std::vector<bool> asked;
  std::vector<engine::net::DocumentAckCallback> answers;

  ReportDelivery::Emitter Emitter() {
    return [this](const std::string&, nlohmann::json, engine::net::DocumentAckCallback ack) {
      asked.push_back(static_cast<bool>(ack));
      if (ack) answers.push_back(std::move(ack));
    };
  }
  void Answer(size_t i, const char* args) { answers.at(i)(engine::JsonDocument::Parse(std::string(args))); }
};

// Of reports made in one go only the last asks for an answer (at the next
// drain, or before the owner's next emit), and its acceptance erases each;
// after a refusal every report asks for its own, and one accepted erases
// itself only.
TEST(ReportDeliveryAnswers, OneAnswerStandsForTheReportsSentWithoutOne) {
  testsupport::Harness h{0.1};
  ReportDelivery delivery;
  delivery.Kept().BeginRun();
  ASSERT_TRUE(delivery.Kept().RunIsDurable());
  auto& store = engine::PrefStore::Default();
  Emitted sent;
  delivery.Open(sent.Emitter());

  for (const char* n : {"1", "2", "3"}) delivery.Report("log", std::string(R"({"n":)") + n + "}");
  EXPECT_EQ(sent.asked, (std::vector<bool>{false, false})) << "the last one waits";
  engine::MainThread::Drain();
  EXPECT_EQ(sent.asked, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(delivery.InFlight(), 3u);
  sent.Answer(0, R"([{"ok":true}])");
  EXPECT_EQ(store.OutboxCount(), 0u);
  EXPECT_EQ(delivery.InFlight(), 0u);

  delivery.Report("log", R"({"n":4})");
  delivery.Report("log", R"({"n":5})");
  delivery.SendHeld();  // as before a request
  EXPECT_EQ(sent.asked.size(), 5u);
  EXPECT_TRUE(sent.asked.back());
  sent.Answer(1, R"([{"error":"store unavailable"}])");
  EXPECT_TRUE(delivery.Retrying());
  EXPECT_EQ(store.OutboxCount(), 2u) << "both kept: the answer refused both";

  delivery.Update(ReportDelivery::Clock::now() + std::chrono::minutes(2));
  delivery.Report("log", R"({"n":6})");
  ASSERT_EQ(sent.asked, (std::vector<bool>{false, false, true, false, true, true, true, true}))
      << "sent again, then made: each asks";
  sent.Answer(4, R"([{"ok":true}])");  // the sixth, before the two sent again
  EXPECT_EQ(store.OutboxCount(), 2u) << "an answer of its own erases itself only";
  sent.Answer(2, R"([{"ok":true}])");
  sent.Answer(3, R"([{"ok":true}])");
  EXPECT_EQ(store.OutboxCount(), 0u);
}

TEST(ReportDeliveryAnswers, OnlyAnObjectWithAnErrorMemberRefuses) {
  struct Case {
    const char* args;
    bool refused;
  };
  for (const Case& c : {Case{R"([{"error":"store unavailable"}])", true}, Case{R"([{"error":null}])", true},
                        Case{R"([{"ok":true}])", false}, Case{R"([{"ok":true,"duplicate":true}])", false},
                        Case{"[]", false}, Case{R"(["error"])", false}, Case{"[null]", false},
                        Case{R"([{"accessToken":"x","userInfo":{}}])", false}, Case{R"([[{"error":1}]])", false}}) {
    EXPECT_EQ(ReportDelivery::Refusal(nlohmann::json::parse(c.args)).has_value(), c.refused) << c.args;
  }
  EXPECT_EQ(ReportDelivery::Refusal(nlohmann::json::parse(R"([{"error":"store unavailable"}])")), "store unavailable");
}

TEST_F(ReportDeliveryTest, EachReportCarriesItsIdOutsideItsMessageAndLeavesTheOutboxOnceAcknowledged) {
  ServerLogger* client = MakeClient();
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
  client->Log("first", ObjectArray{"n", 1});
  client->Log("second", ObjectArray{"n", 2});
  ASSERT_TRUE(WaitFor(OutboxEmpty));
  const auto state = server.DebugState();
  std::vector<nlohmann::json> ids;
  for (const auto& r : state["received"]) {
    if (r["event"] != "log") continue;
    ASSERT_EQ(r["args"].size(), 2u) << r.dump();
    EXPECT_FALSE(r["args"][0].contains("install")) << "the message keeps its shape";
    ids.push_back(r["args"][1]);
  }
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0]["install"], ids[1]["install"]);
  EXPECT_EQ(ids[0]["install"].get<std::string>().size(), 32u);
  EXPECT_EQ(ids[1]["seq"].get<uint64_t>(), ids[0]["seq"].get<uint64_t>() + 1);
}

// A crash may lose the store's last reports after they were sent: a later
// run must not give their numbers again, or the server would take its
// reports for ones it has.
TEST_F(ReportDeliveryTest, ARunsNumbersComeAfterEveryNumberOfTheRunBefore) {
  ServerLogger* client = MakeClient();
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
  client->Log("run_1", ObjectArray{"n", 1});
  ASSERT_TRUE(WaitFor(OutboxEmpty));
  engine::GameObject::Destroy(client->gameObject);
  h.Frames(1);
  engine::PrefStore::CloseDefault();
  engine::ProcessState::Reset();
  client = MakeClient();
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
  client->Log("run_2", ObjectArray{"n", 2});
  ASSERT_TRUE(WaitFor(OutboxEmpty));
  std::vector<uint64_t> seqs;
  const nlohmann::json state = server.DebugState();
  for (const auto& r : state["received"])
    if (r["event"] == "log") seqs.push_back(r["args"][1]["seq"].get<uint64_t>());
  ASSERT_EQ(seqs.size(), 2u);
  EXPECT_EQ(seqs[0] / Tarvel::Outbox::kRunStride + 1, seqs[1] / Tarvel::Outbox::kRunStride);
}

// The report reaches the socket, but the server, stopped, never reads it
// and dies: it is sent again to the next server and stored once.
TEST_F(ReportDeliveryTest, AReportTheServerNeverReadIsSentAgainAndStoredOnce) {
  ServerLogger* client = MakeClient();
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
  client->Log("before", ObjectArray{"n", 0});
  ASSERT_TRUE(WaitFor(OutboxEmpty));
  server.Pause();
  client->Log("unread", ObjectArray{"n", 1});
  ASSERT_TRUE(WaitFor([&] { return client->Reports().InFlight() == 1u; })) << "sent at the next drain";
  server.Kill();
  server.Start();
  ASSERT_TRUE(WaitWithFrames(OutboxEmpty)) << "sent again and acknowledged";
  const auto stored = StoredLogs(server);
  EXPECT_EQ(stored.count("unread") ? stored.at("unread") : 0, 1);
  EXPECT_EQ(stored.count("before") ? stored.at("before") : 0, 1);
}

// While the server's store is away the introduction is refused: nothing
// else goes, the introduction is tried again, and once it is answered the
// reports made meanwhile follow it, each stored once.
TEST_F(ReportDeliveryTest, NothingButTheIntroductionGoesUntilTheServerHasAnsweredIt) {
  server.Stop();
  testsupport::RedisServer redis;
  testsupport::DevServerOptions onRedisOptions;
  onRedisOptions.redisUrl = redis.Url();
  testsupport::DevServer onRedis(onRedisOptions);
  redis.Stop();
  ServerLogger* client = MakeClient(/*activate=*/false);
  client->serverAddress = onRedis.Url();
  h.Frames(1);
  client->Log("made_while_refused", ObjectArray{"n", 1});
  client->GetLeaderBoard(1, 0, 10, {});
  ASSERT_TRUE(WaitWithFrames([&] { return h.log().Count("introducing the connection again") >= 2; }))
      << "a refused introduction is tried again";

  redis.Start();
  ASSERT_TRUE(WaitWithFrames([&] { return client->IsIntroduced() && OutboxEmpty(); }));
  ASSERT_TRUE(WaitWithFrames([&] { return h.log().Contains("ReceiveLeaderBoard: "); }))
      << "the request waited for the introduction";
  const auto order = ReceivedOrder(onRedis);
  const auto firstOther = std::find_if(order.begin(), order.end(), [](const auto& e) { return e != "init_session"; });
  ASSERT_NE(firstOther, order.end());
  EXPECT_GE(firstOther - order.begin(), 2) << "only introductions while they were refused";
  EXPECT_EQ(*firstOther, "log") << "the kept report goes first, the request after it";
  EXPECT_EQ(std::count(order.begin(), order.end(), "leader_board"), 1);
  EXPECT_EQ(StoredLogs(onRedis)["made_while_refused"], 1);
}

// The server's store fails while the game plays: the reports it refused and
// the later ones wait, go again after a delay, and are stored once each, in
// the order they were made.
TEST_F(ReportDeliveryTest, RefusedReportsGoAgainInOrderOnceTheServerCanStoreThem) {
  server.Stop();
  testsupport::RedisOptions persistent;
  persistent.persistent = true;
  testsupport::RedisServer redis(persistent);
  testsupport::DevServerOptions onRedisOptions;
  onRedisOptions.redisUrl = redis.Url();
  testsupport::DevServer onRedis(onRedisOptions);
  ServerLogger* client = MakeClient(/*activate=*/false);
  client->serverAddress = onRedis.Url();
  h.Frames(1);
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
  client->Log("r0", ObjectArray{"n", 0});
  ASSERT_TRUE(WaitFor(OutboxEmpty));

  redis.Kill();
  for (int i = 1; i <= 5; ++i) client->Log("r" + std::to_string(i), ObjectArray{"n", i});
  ASSERT_TRUE(WaitWithFrames([&] { return client->Reports().Retrying(); })) << "the server refused them";
  EXPECT_EQ(engine::PrefStore::Default().OutboxCount(), 5u);
  client->Log("r6", ObjectArray{"n", 6});
  redis.Start();
  ASSERT_TRUE(WaitWithFrames(OutboxEmpty, std::chrono::seconds(60)));

  // The stream keeps the order in which the server stored them.
  std::vector<std::string> stored;
  const nlohmann::json state = onRedis.DebugState();
  for (const auto& row : state["log"]) stored.push_back(row.value("event", ""));
  EXPECT_EQ(stored, (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4", "r5", "r6"})) << "each once, in order";
  EXPECT_GE(h.log().Count("the server did not take report"), 1u);
}
