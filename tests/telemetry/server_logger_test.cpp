// The game-server client against the real development server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_server_test_support.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/pref_store.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/tarvel_sdk.hpp"

using gameservertest::Keys;
using gameservertest::RemotePref;
using Tarvel::AnyValue;
using Tarvel::ObjectArray;
using Tarvel::ServerLogger;
using Tarvel::TarvelSdk;
using namespace com::tarvel::sdk::message;

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns an object into a list of pairs in its own order, so that comparing two lists checks order
// as well as content. Each value is read as a string, which is why the expected lists below spell
// numbers and booleans as text, such as "1" or "true".
Pairs PairsOf(const engine::json::Value& object) {
  Pairs out;
  for (const auto& item : object.items()) out.emplace_back(item.key(), item.value().get<std::string>());
  return out;
}

class ServerLoggerTest : public gameservertest::GameServerTest {
 protected:
  // The token is read from the shared RemotePref record, not from a client. It being there shows
  // that the reply to init_session has been handled.
  bool WaitForToken() {
    return WaitFor([] { return RemotePref::Instance().AccessToken.has_value(); });
  }
  // Sends a last "log" event and waits for it: whatever was sent before has arrived.
  std::vector<engine::json::Value> LogsUpToMarker(ServerLogger* client, size_t before) {
    // An event that ought to be dropped has no arrival to wait for, so the marker bounds the wait.
    // With three events expected, the marker is the fourth; an extra one shows up as a wrong last
    // event or in the caller's comparison.
    client->Log("marker", ObjectArray{"m", 1});
    auto logs = WaitForReceived("log", before + 1);
    EXPECT_EQ(logs.back()["event"], "marker");
    logs.pop_back();
    return logs;
  }
};

}  // namespace

TEST_F(ServerLoggerTest, AFirstRunSendsNoTokenAndLaunchCountOneAndTheNextRunSendsTheStoredToken) {
  ServerLogger* client = MakeClient();
  auto inits = WaitForReceived("init_session", 1);
  EXPECT_EQ(Keys(inits[0]), (std::vector<std::string>{"accessToken", "platform", "version", "timeZone", "advertId",
                                                       "remoteConfigId", "launchCount", "packageName", "appId",
                                                       "properties"}));
  // The key is in the key list above even though there is no token yet: a first run sends it as
  // null rather than leaving it out.
  EXPECT_TRUE(inits[0]["accessToken"].is_null());
  EXPECT_EQ(inits[0]["launchCount"], 1);
  EXPECT_EQ(inits[0]["platform"], 4);
  EXPECT_EQ(inits[0]["properties"], engine::json::Value::array({"bestHeightFt"}));
  ASSERT_TRUE(WaitForToken());
  // Copied out of the record, because the record is reset below and the copy is what the reloaded
  // value is compared with.
  const std::string token = *RemotePref::Instance().AccessToken;
  ASSERT_TRUE(RemotePref::Instance().UserInfo.has_value());

  // The reply is logged without its token.
  EXPECT_TRUE(h.log().Contains(R"(OnInitSession: {"accessToken":"***","userInfo":{"id":")"));
  // Searches the log for the real token, so a leak through some other message fails here too.
  EXPECT_FALSE(h.log().Contains(token));

  // The next run reads the record back from the store.
  engine::GameObject::Destroy(client->gameObject);
  h.Frames(1);
  engine::ProcessState::Reset();  // the record is read from the store again
  EXPECT_EQ(RemotePref::Instance().AccessToken, token);
  MakeClient();
  inits = WaitForReceived("init_session", 2);
  // The server shows tokens masked; it knew this one: no second player.
  EXPECT_EQ(inits[1]["accessToken"], "***");
  EXPECT_EQ(server.DebugState()["players"].size(), 1u);
  // The count went from 1 to 2 across the reset, so it is carried by the store and not by process
  // memory.
  EXPECT_EQ(inits[1]["launchCount"], 2);
}

TEST_F(ServerLoggerTest, AfterAServerRestartItReconnectsByItselfNamingThePreviousSessionAndIntroducesItselfFirst) {
  ServerLogger* client = MakeClient();
  ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));
  // The token must be held before the server goes down; without it the reconnection could not name
  // the same player, and the player count at the end would not be 1.
  ASSERT_TRUE(WaitForToken());
  // Taken while the first connection is up, for comparison with the session named in the query of
  // the last handshake.
  const std::string firstId = client->SocketManager()->Id();

  server.Stop();
  // The client has to notice the loss before the next Log, so that the report takes the outbox
  // path instead of going out on the old connection.
  ASSERT_TRUE(WaitFor([&] { return !client->IsConnected(); }));
  client->Log("while_down", ObjectArray{"a", 1});  // kept in the outbox until it is back
  server.Start();  // the server's record of what it received starts empty again
  ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));
  const auto handshakes = server.DebugState()["handshakes"];
  // Stops the test on an empty list, since back() needs at least one element.
  ASSERT_FALSE(handshakes.empty());
  EXPECT_EQ(handshakes.back()["query"]["session"], firstId);

  WaitForReceived("log", 1);
  // Whatever else was sent meanwhile has arrived before this answer.
  ASSERT_TRUE(WaitFor([&] { return client->Reports().Kept().Count() == 0; }));
  const auto state = server.DebugState();
  std::vector<std::string> order;
  for (const auto& r : state["received"]) order.push_back(r["event"]);
  // One introduction per connection, the reconnection's too; the kept
  // report follows it.
  EXPECT_EQ(order, (std::vector<std::string>{"init_session", "log"}));
  const auto inits = Received("init_session");
  // Masked by the server; the player it names is the one from before the restart.
  EXPECT_EQ(inits[0]["accessToken"], "***");
  EXPECT_EQ(state["players"].size(), 1u);
}

TEST_F(ServerLoggerTest, EachTripToTheBackgroundSendsTheGameSessionTwiceWithTheTotalsSoFar) {
  ServerLogger* client = MakeClient();
  const std::vector<int32_t> actions{3, 5};
  client->AddGameSession(&actions);
  // A null list adds no actions: the report below still holds just 3 and 5.
  client->AddGameSession(nullptr);
  WaitForReceived("init_session", 1);

  // Lets some session time pass, so that the time reported is above zero.
  h.Frames(10);
  // Losing focus and being paused are two signals of one trip, and each sends a report. That is
  // why two equal reports are expected from a single trip.
  h.Focus(false);
  h.Pause(true);
  auto sessions = WaitForReceived("game_session", 2);
  EXPECT_EQ(Keys(sessions[0]), (std::vector<std::string>{"sessionTime", "launchCount", "sessionId", "actions"}));
  EXPECT_EQ(sessions[0], sessions[1]);
  EXPECT_GT(sessions[0]["sessionTime"].get<double>(), 0);
  EXPECT_EQ(sessions[0]["actions"], engine::json::Value::array({3, 5}));
  EXPECT_EQ(sessions[0]["launchCount"], 1);

  // Neither report named a session, so each reply names a new one and the
  // client keeps the last: both replies are in before the next trip.
  ASSERT_TRUE(WaitFor([&] { return h.log().Count("ServerLogger: OnGameSession") == 2; }));
  ASSERT_TRUE(client->sessionId.has_value());
  h.Pause(false);
  h.Focus(true);
  h.Frames(10);
  // Focus alone is lost this time, so one more report makes three in all.
  h.Focus(false);
  sessions = WaitForReceived("game_session", 3);
  // Time and actions are running totals: sending a report does not reset them, so the later report
  // has a longer time and the same actions.
  EXPECT_GT(sessions[2]["sessionTime"].get<double>(), sessions[0]["sessionTime"].get<double>());
  EXPECT_EQ(sessions[2]["actions"], sessions[0]["actions"]);
  EXPECT_EQ(sessions[2]["sessionId"], *client->sessionId);
}

TEST_F(ServerLoggerTest, LogSendsTheCompletePairsWithEventLastAndDropsEventsOfOddLength) {
  ServerLogger* client = MakeClient();
  // One call to Log and what the server should get from it; an empty sent means the event must not
  // arrive at all.
  struct Case {
    std::string event;
    std::optional<ObjectArray> parameters;
    std::optional<Pairs> sent;
  };
  // An odd number of elements drops the whole event, while a null key or null value drops just its
  // own pair. For example a, null, b, 2 arrives as b = "2" followed by the event name.
  const Case cases[] = {
      {"absent", std::nullopt, std::nullopt},
      {"empty", ObjectArray{}, std::nullopt},
      {"odd", ObjectArray{"a", 1, "b"}, std::nullopt},
      {"absent value", ObjectArray{"a", AnyValue(), "b", 2}, Pairs{{"b", "2"}, {"event", "absent value"}}},
      {"absent key", ObjectArray{AnyValue(), "x", "c", true}, Pairs{{"c", "true"}, {"event", "absent key"}}},
      {"log_ads", ObjectArray{"type", "REWARDED", "state", "SHOW", "placement", "Game_BtnX2Speed"},
       Pairs{{"type", "REWARDED"}, {"state", "SHOW"}, {"placement", "Game_BtnX2Speed"}, {"event", "log_ads"}}},
  };
  std::vector<Pairs> expected;
  for (const Case& c : cases) {
    client->Log(c.event, c.parameters);
    // Three of the six cases expect an arrival, so the marker sent afterwards should be the fourth
    // log event.
    if (c.sent) expected.push_back(*c.sent);
  }
  std::vector<Pairs> sent;
  for (const auto& log : LogsUpToMarker(client, expected.size())) sent.push_back(PairsOf(log));
  EXPECT_EQ(sent, expected);

  // Log adds its own "event" pair, so a parameter of that name would be a duplicate key. Both this
  // and a repeated k are refused with an exception instead of one value silently replacing the
  // other.
  EXPECT_THROW(client->Log("dup", ObjectArray{"event", "x"}), std::invalid_argument);
  EXPECT_THROW(client->Log("dup", ObjectArray{"k", 1, "k", 2}), std::invalid_argument);
}

TEST_F(ServerLoggerTest, PurchasesAndAdRevenueTravelAsLogEvents) {
  ServerLogger* client = MakeClient();
  // The four calls combine a receipt or none with extra parameters or none. A missing receipt is
  // treated in two ways: without extras its key is left out, with extras the key is still sent.
  client->LogIAP("gem_pack", 0.99, "USD", "r-1", std::nullopt);
  client->LogIAP("gem_pack", 0.99, "USD", "r-1", ObjectArray{"level", 3});
  client->LogIAP("gem_pack", 0.99, "USD", std::nullopt, std::nullopt);
  client->LogIAP("gem_pack", 0.99, "USD", std::nullopt, ObjectArray{"level", 3});
  client->LogAdRevenue("max", 0.01, "USD", ObjectArray{"unit", "inter"});
  const Pairs iap{{"product_id", "gem_pack"}, {"receipt", "r-1"}, {"revenue", "0.99"}, {"currency", "USD"}};
  const Pairs noReceipt{{"product_id", "gem_pack"}, {"revenue", "0.99"}, {"currency", "USD"}};
  const Pairs emptyReceipt{{"product_id", "gem_pack"}, {"receipt", ""}, {"revenue", "0.99"}, {"currency", "USD"}};
  // Takes the first list by value, so the shared base lists stay unchanged and can be used for
  // several expectations.
  auto with = [](Pairs p, const Pairs& more) {
    p.insert(p.end(), more.begin(), more.end());
    return p;
  };
  // The order is part of the contract: the fixed pairs come first, then the caller's extras, then
  // the event name. The amount travels as text, 0.99 as "0.99".
  const std::vector<Pairs> expected{
      with(iap, {{"event", "in_app_purchase"}}),
      with(iap, {{"level", "3"}, {"event", "in_app_purchase"}}),
      with(noReceipt, {{"event", "in_app_purchase"}}),
      with(emptyReceipt, {{"level", "3"}, {"event", "in_app_purchase"}}),
      Pairs{{"source", "max"}, {"revenue", "0.01"}, {"currency", "USD"}, {"unit", "inter"}, {"event", "ad_revenue"}},
  };
  std::vector<Pairs> sent;
  for (const auto& log : LogsUpToMarker(client, expected.size())) sent.push_back(PairsOf(log));
  EXPECT_EQ(sent, expected);
}

TEST_F(ServerLoggerTest, EachRequestHearsItsOwnReplyOnceAndRequestsWaitBehindTheSessionStart) {
  // Without this flag the static requests are answered with null at once and nothing is sent, as
  // the test of requests before the start-up shows.
  TarvelSdk::isInitialized = true;
  ServerLogger* client = MakeClient();
  // Compared again at the end rather than with zero, since the event may have listeners of its own
  // apart from those the requests add.
  const size_t listenersBefore = client->OnMyRank.HandlerCount();
  // Made before the connection is up: the client holds them until the
  // introduction has been answered.
  std::vector<int32_t> heardByFirst, heardBySecond;
  // The two requests ask for different boards, 0 and 1, so a reply handed to the wrong caller
  // shows as a wrong number. A null answer is recorded as -1.
  TarvelSdk::GetMyRank(0, std::vector<std::string>{"bestHeightFt"},
                       [&](const SCMyRank* r) { heardByFirst.push_back(r ? r->leaderBoardId : -1); });
  TarvelSdk::GetNearbyMyRank(1, 1, 1, std::nullopt,
                             [&](const SCMyRank* r) { heardBySecond.push_back(r ? r->leaderBoardId : -1); });
  ASSERT_TRUE(WaitFor([&] { return heardByFirst.size() == 1 && heardBySecond.size() == 1; }));
  // A later reply of the same kind is no answer to them.
  client->GetMyRank(0, 0, 0, std::nullopt);
  WaitForReceived("my_rank", 3);
  // Waits until the client has handled the third reply, not just until the server has received the
  // third request; checking earlier could miss a second call to the first two callbacks.
  ASSERT_TRUE(WaitFor([&] { return h.log().Count("ReceiveMyRank: ") == 3; }));
  EXPECT_EQ(heardByFirst, (std::vector<int32_t>{0}));
  EXPECT_EQ(heardBySecond, (std::vector<int32_t>{1}));
  EXPECT_EQ(client->PendingRequests(), 0u);
  EXPECT_EQ(client->OnMyRank.HandlerCount(), listenersBefore) << "no listener left behind";

  const auto state = server.DebugState();
  std::vector<std::string> order;
  for (const auto& r : state["received"]) order.push_back(r["event"]);
  EXPECT_EQ(order, (std::vector<std::string>{"init_session", "my_rank", "my_rank", "my_rank"}));
  EXPECT_TRUE(h.log().Contains(R"(ReceiveMyRank: {"userInfos":[{"id":")"));
}

// A request gets null, once, when nothing can answer it: offline (at once),
// or no reply in time (a stopped server), or the link lost meanwhile.
TEST_F(ServerLoggerTest, ARequestNothingCanAnswerIsAnsweredOnceWithNothing) {
  TarvelSdk::isInitialized = true;
  ServerLogger* client = MakeClient();
  // The log message checked below quotes this value, so the two must change together.
  client->replyTimeout = std::chrono::milliseconds(300);
  // Until it is introduced the client holds requests back; waiting here means the request below is
  // sent and then left without a reply.
  ASSERT_TRUE(WaitFor([&] { return client->IsIntroduced(); }));
  // Holds one entry per answer: the reply pointer converts to bool, so false stands for null.
  std::vector<bool> answers;
  auto ask = [&] { TarvelSdk::GetTopRank(0, 10, std::nullopt, [&](const SCLeaderBoard* r) { answers.push_back(r); }); };

  // A paused server gives no reply, which leaves the deadline to end the request.
  server.Pause();
  ask();
  ASSERT_TRUE(testsupport::DrainUntil([&] {
    h.Frames(1);  // the client looks at its requests' deadlines in its frames
    return !answers.empty();
  }));
  EXPECT_EQ(answers, (std::vector<bool>{false})) << "no reply in time";
  EXPECT_TRUE(h.log().Contains("no reply to a request within 300 ms"));
  server.Resume();
  ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));

  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return client->IsOffline(); }));
  // Starts the count afresh, so the answer from the timeout is not taken for the offline one.
  answers.clear();
  ask();
  // No frame runs between the request and this check, so the callback must have been called inside
  // the request itself.
  EXPECT_EQ(answers, (std::vector<bool>{false})) << "offline: at once";
  h.Frames(30);
  EXPECT_EQ(answers.size(), 1u) << "once";
  EXPECT_EQ(client->PendingRequests(), 0u);
}

TEST_F(ServerLoggerTest, RequestsBeforeTheStartUpAreAnsweredAtOnceWithNothingAndSendNothing) {
  MakeClient();
  int answers = 0;
  TarvelSdk::GetTopRank(0, 10, std::nullopt, [&](const SCLeaderBoard* r) {
    EXPECT_EQ(r, nullptr);
    ++answers;
  });
  TarvelSdk::GetMyUserInfo(std::nullopt, [&](const SCUserInfo* r) {
    EXPECT_EQ(r, nullptr);
    ++answers;
  });
  TarvelSdk::UpdateUserInfo(ObjectArray{"bestHeightFt", 12});
  // Checked before any waiting, so both callbacks ran within their calls.
  EXPECT_EQ(answers, 2);
  // With the token in, the session start has been answered, so the empty lists below are not just
  // the result of a missing connection.
  ASSERT_TRUE(WaitForToken());
  EXPECT_TRUE(Received("leader_board").empty());
  EXPECT_TRUE(Received("user_info").empty());
  EXPECT_TRUE(Received("update_property").empty());
}

TEST_F(ServerLoggerTest, AMalformedReplyIsLoggedAndReachesNoListener) {
  ServerLogger* client = MakeClient();
  std::vector<SCMyRank> heard;
  client->OnMyRank.ConnectForLife([&](const SCMyRank& r) { heard.push_back(r); });
  ASSERT_TRUE(WaitFor([&] { return client->IsConnected(); }));
  // Asks the server to send a my_rank event with the given message back to this client, which lets
  // the test choose replies of any shape.
  auto push = [&](const nlohmann::json& message) {
    client->SocketManager()->Emit("debug_push",
                                  nlohmann::json::array({{{"event", "my_rank"}, {"args", nlohmann::json::array({message})}}}));
  };
  // First a field of the wrong type, then a message that is no object, then a valid one with an
  // unknown field. The valid one comes last so that hearing it shows the two before it have been
  // dealt with.
  push({{"userInfos", "not an array"}});
  push("not an object");
  push({{"leaderBoardId", 4}, {"unknown", true}});
  ASSERT_TRUE(WaitFor([&] { return !heard.empty(); }));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].leaderBoardId, 4);
  // A field missing from the message stays without a value, and the unknown one does no harm.
  EXPECT_FALSE(heard[0].userInfos.has_value());
  EXPECT_EQ(h.log().Count("\"my_rank\" to ServerLogger::ReceiveMyRank failed"), 2u);
  // The colon and space match the line of a reply that was read; the two failures log
  // "ReceiveMyRank failed" and are not counted here.
  EXPECT_EQ(h.log().Count("ReceiveMyRank: "), 1u);
  EXPECT_TRUE(client->IsConnected());
}

TEST_F(ServerLoggerTest, ReportsMadeBeforeTheConnectionExistsFollowItsInitSessionInOrder) {
  ServerLogger* client = MakeClient(/*activate=*/false);
  client->Log("early_1", ObjectArray{"a", 1});
  client->Log("early_2", ObjectArray{"b", 2});
  // Odd length is refused before anything is stored, so three calls leave two entries in the
  // outbox.
  client->Log("early_odd", ObjectArray{"c"});
  EXPECT_EQ(engine::PrefStore::Default().OutboxCount(), 2u) << "kept in the store while nothing could send them";

  h.Frames(1);
  const auto logs = WaitForReceived("log", 2);
  EXPECT_EQ(PairsOf(logs[0]), (Pairs{{"a", "1"}, {"event", "early_1"}}));
  EXPECT_EQ(PairsOf(logs[1]), (Pairs{{"b", "2"}, {"event", "early_2"}}));
  const auto state = server.DebugState();
  std::vector<std::string> order;
  for (const auto& r : state["received"]) order.push_back(r["event"]);
  EXPECT_EQ(order, (std::vector<std::string>{"init_session", "log", "log"}));
  // Waits instead of checking once, because an entry may leave the store a little after the server
  // has received it.
  EXPECT_TRUE(WaitFor([] { return engine::PrefStore::Default().OutboxCount() == 0; }))
      << "written reports leave the store";
}

// A run that never reached the server quits; the next run delivers what it
// had, after its own introduction, in the order it was made.
TEST_F(ServerLoggerTest, ReportsOfARunWithoutServerAreDeliveredByTheNextRun) {
  ServerLogger* offline = MakeClient(/*activate=*/false);
  // Set before the first frame runs, so that the client does not connect to the fixture's server.
  offline->serverAddress = "ws://127.0.0.1:9/socket.io/";  // nothing listens there
  h.Frames(1);
  offline->Log("first", ObjectArray{"n", 1});
  // A property update between two log events shows that different kinds of report share one order.
  offline->UpdateProperty(ObjectArray{"bestHeightFt", 12});
  offline->Log("second", ObjectArray{"n", 2});
  h.Quit();
  engine::GameObject::Destroy(offline->gameObject);
  h.Frames(1);
  engine::PrefStore::CloseDefault();  // the process ends; the store reopens in the next
  EXPECT_TRUE(Received("log").empty());

  engine::ProcessState::Reset();  // the next run reads the record from the store
  MakeClient();
  // The session report is the last one queued, so once it has arrived those before it have too.
  WaitForReceived("game_session", 1);
  const auto state = server.DebugState();
  std::vector<std::string> order;
  for (const auto& r : state["received"]) {
    order.push_back(r["event"]);
    // Adds the event name to log entries, giving "log:first" and "log:second", so that a swap of
    // the two would be seen.
    if (r["event"] == "log") order.back() += ":" + r["args"][0]["event"].get<std::string>();
  }
  // The quit reported the session last.
  EXPECT_EQ(order,
            (std::vector<std::string>{"init_session", "log:first", "update_property", "log:second", "game_session"}));
}

TEST_F(ServerLoggerTest, TheOutboxKeepsTheNewestReportsAndSaysSoOnce) {
  ServerLogger* client = MakeClient(/*activate=*/false);
  const size_t limit = Tarvel::Outbox::kMaxEvents;
  // The bound is inclusive, so limit + 3 events are made. The three oldest, e0 to e2, are pushed
  // out and e3 becomes the first one kept.
  for (size_t i = 0; i <= limit + 2; ++i) client->Log("e" + std::to_string(i), ObjectArray{"i", static_cast<int64_t>(i)});
  const auto kept = engine::PrefStore::Default().OutboxEntries();
  ASSERT_EQ(kept.size(), limit);
  // The quotes belong to the search text: without them e3 would also match e30.
  EXPECT_NE(kept.front().payload.find("\"e3\""), std::string::npos) << kept.front().payload;
  EXPECT_NE(kept.back().payload.find("\"e" + std::to_string(limit + 2) + "\""), std::string::npos);
  // Three reports were dropped, yet the warning appears once.
  EXPECT_EQ(h.log().Count("outbox is full"), 1u);
}
