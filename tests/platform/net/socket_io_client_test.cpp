// The client against the real development server on a loopback port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "drain_until.hpp"
#include "log_capture.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/secret_texts.hpp"
#include "platform/net/socket_io_client.hpp"
#include "support/devserver_fixture.hpp"

using namespace engine;
using namespace engine::net;
using testsupport::LogCapture;
using testsupport::DevServer;
using testsupport::DrainUntil;
using json = nlohmann::json;

namespace {

// Records what a client reports, in order, as "connect", "reconnect",
// "disconnect:<reason>", "error:<message>" and "<event>".
struct Recorder {
  // Subscribes to each kind of report and writes them into one list, so their order across kinds
  // can be compared. Tests build it before Open, since a connect that was delivered earlier would
  // be missed.
  explicit Recorder(SocketIoClient& client) {
    client.On(SocketEventType::Connect, [this](SocketIoClient& s, auto&, auto&) {
      Note("connect");
      ids.push_back(s.Id());
    });
    client.On(SocketEventType::Disconnect, [this](auto&, auto&, const json& args) {
      // The first argument of a Disconnect or Error is its text; at() throws if there is none, so
      // an empty report doesn't pass unnoticed.
      Note("disconnect:" + args.at(0).get<std::string>());
    });
    client.On(SocketEventType::Error, [this](auto&, auto&, const json& args) {
      Note("error:" + args.at(0).get<std::string>());
    });
    client.On("reconnect", [this](auto&, auto&, auto&) { Note("reconnect"); });
  }

  // Each report goes through here, so the thread check covers the whole set of subscriptions made
  // above.
  void Note(std::string what) {
    EXPECT_EQ(std::this_thread::get_id(), mainThread) << what << " arrived off the main thread";
    seen.push_back(std::move(what));
  }
  // What was seen, less the errors of attempts that failed on the way.
  std::vector<std::string> WithoutErrors() const {
    std::vector<std::string> out;
    // rfind with position 0 can only match at the start, which makes it a test for a prefix. How
    // many attempts fail before a server is back depends on timing, so tests of the order leave
    // the errors out.
    std::copy_if(seen.begin(), seen.end(), std::back_inserter(out), [](const auto& s) { return s.rfind("error:", 0) != 0; });
    return out;
  }
  size_t Count(const std::string& what) const { return std::count(seen.begin(), seen.end(), what); }
  // Matches by the beginning, unlike Count, which wants the whole entry: "error:" finds any error
  // whatever its text.
  bool Has(const std::string& prefix) const {
    return std::any_of(seen.begin(), seen.end(), [&](const auto& s) { return s.rfind(prefix, 0) == 0; });
  }

  // The thread that creates the Recorder, so it must be created on the thread that drains the main
  // queue.
  std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::string> seen;
  std::vector<std::string> ids;
};

// The tests start from these options and change single fields before creating a client.
SocketIoClient::Options OptionsFor(const DevServer& server) {
  SocketIoClient::Options options;
  options.url = server.Url();
  return options;
}

// The outer array is the event's list of arguments and holds one object. LoggedBy reads the name
// back from just that place, args[0].event.
json LogEvent(const std::string& event) { return json::array({{{"event", event}}}); }

// The names of the "log" events the server received from one socket, in order.
std::vector<std::string> LoggedBy(const json& state, const std::string& socketId) {
  // Filtering by socket id separates one connection from the next, since a reconnected client has
  // a new id. Only "log" events are taken, so other traffic on the socket doesn't disturb the
  // lists.
  std::vector<std::string> names;
  for (const auto& r : state["received"]) {
    if (r["socketId"] == socketId && r["event"] == "log") names.push_back(r["args"][0]["event"]);
  }
  return names;
}

// An init_session the development server accepts (it binds the socket to a
// player, whose room its pushes go to).
json InitSession() {
  return {{"accessToken", nullptr}, {"platform", 4}, {"version", 0}, {"timeZone", "Europe/Paris"},
          {"advertId", nullptr},    {"remoteConfigId", 0}, {"launchCount", 1},
          {"packageName", "com.tarvel.lift"}, {"appId", 1}, {"properties", json::array()}};
}

// A client that has introduced itself (its init_session answered), with the
// arguments of every "note" the server pushes, noted in the recorder's
// sequence too, and what each connect handler saw.
struct RecoveringPlayer {
  explicit RecoveringPlayer(const DevServer& server) : client(OptionsFor(server)), recorder(client) {
    client.On("note", [this](auto&, auto&, const json& args) {
      recorder.Note("note");
      notes.push_back(args);
    });
    client.On(SocketEventType::Connect, [this](SocketIoClient& socket, const SocketPacket& packet, auto&) {
      recoveredAtConnect.push_back(socket.Recovered());
      connectData.push_back(json::parse(packet.data));
    });
    client.Open();
    EXPECT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
    Introduce();
  }

  void Introduce() {
    std::optional<json> reply;
    const auto sub = client.On("init_session", [&](auto&, auto&, const json& args) { reply = args; });
    client.Emit("init_session", json::array({InitSession()}));
    EXPECT_TRUE(DrainUntil([&] { return reply.has_value(); }));
    client.Off(sub);
    ASSERT_EQ(reply->size(), 1u) << "the offset is not an argument: " << reply->dump();
  }

  // Has the server push "note" with `args` to this socket, and waits for it.
  void Push(const json& args) {
    const size_t before = notes.size();
    client.Emit("debug_push", json::array({{{"event", "note"}, {"args", args}}}));
    EXPECT_TRUE(DrainUntil([&] { return notes.size() == before + 1; }));
  }

  SocketIoClient client;
  Recorder recorder;
  std::vector<json> notes;
  std::vector<bool> recoveredAtConnect;
  std::vector<json> connectData;
};

class SocketIoClientTest : public ::testing::Test {};

}  // namespace

TEST_F(SocketIoClientTest, ConnectsAndDeliversAcksAndNamedEventsOnTheMainThread) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  Recorder recorder(client);
  json initReply;
  client.On("init_session", [&](auto&, const SocketPacket& packet, const json& args) {
    EXPECT_EQ(std::this_thread::get_id(), recorder.mainThread);
    EXPECT_EQ(packet.type, SocketPacketType::Event);
    initReply = args;
  });
  // Open only starts the connection. The handlers run, and IsConnected is waited for, while
  // DrainUntil works through the main thread's queue.
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"connect"}));
  EXPECT_FALSE(client.Id().empty());

  json echoed;
  // The values cover the JSON kinds that could be damaged on the way: integer, text, nested object
  // with a fraction, and null. A null echoed still means "no answer yet", because a real answer is
  // an array.
  client.Emit("echo", json::array({1, "two", {{"three", 3.5}}, nullptr}), [&](const json& args) {
    EXPECT_EQ(std::this_thread::get_id(), recorder.mainThread);
    echoed = args;
  });
  json init = {{"accessToken", nullptr}, {"platform", 4}, {"version", 0}, {"timeZone", "Europe/Paris"},
               {"advertId", nullptr},    {"remoteConfigId", 0}, {"launchCount", 1},
               {"packageName", "com.tarvel.lift"}, {"appId", 1}, {"properties", json::array({"bestHeightFt"})}};
  client.Emit("init_session", json::array({init}));
  ASSERT_TRUE(DrainUntil([&] { return !echoed.is_null() && !initReply.is_null(); }));

  EXPECT_EQ(echoed, json::array({1, "two", {{"three", 3.5}}, nullptr}));
  // The handler gets the argument list, which here holds the reply as its one element. The country
  // FR follows from the time zone Europe/Paris sent above.
  ASSERT_EQ(initReply.size(), 1u);
  EXPECT_TRUE(initReply[0]["accessToken"].is_string());
  EXPECT_EQ(initReply[0]["userInfo"]["country"], "FR");
}

// The server's address is connected to as it is; a host name is resolved
// first and reaches the same server.
TEST_F(SocketIoClientTest, AHostNameIsResolvedAndConnects) {
  DevServer server;
  SocketIoClient::Options options = OptionsFor(server);
  const auto at = options.url.find("127.0.0.1");
  ASSERT_NE(at, std::string::npos) << options.url;
  options.url.replace(at, 9, "localhost");
  SocketIoClient client(options);
  client.Open();
  EXPECT_TRUE(DrainUntil([&] { return client.IsConnected(); })) << options.url;
}

// The clients of a process share one network thread: closing one (or all,
// then opening again) leaves the others' connections and acks as they were.
TEST_F(SocketIoClientTest, ClosingOneClientLeavesTheOthersWorking) {
  DevServer server;
  SocketIoClient a(OptionsFor(server)), b(OptionsFor(server));
  a.Open();
  b.Open();
  ASSERT_TRUE(DrainUntil([&] { return a.IsConnected() && b.IsConnected(); }));
  // Sends one value and drains until its ack is in. On a time-out it returns null, which makes the
  // comparison at the call fail instead of throwing.
  auto echo = [](SocketIoClient& client, int value) {
    std::optional<json> answer;
    client.Emit("echo", json::array({value}), [&](const json& args) { answer = args; });
    EXPECT_TRUE(DrainUntil([&] { return answer.has_value(); })) << value;
    return answer.value_or(json());
  };
  a.Close();
  EXPECT_FALSE(a.IsConnected());
  EXPECT_EQ(echo(b, 1), json::array({1}));
  // Now no client is open at all, which is the second case: the shared network thread has to serve
  // clients opened after that just as well.
  b.Close();
  a.Open();
  b.Open();
  ASSERT_TRUE(DrainUntil([&] { return a.IsConnected() && b.IsConnected(); }));
  EXPECT_EQ(echo(a, 2), json::array({2}));
  EXPECT_EQ(echo(b, 3), json::array({3}));
}

// Acks asked for as documents and as values, in flight together, arrive in
// order, by reference and by move; a document reads the echo in place, and
// its plain value is what the value callback got (a large one too, freed
// off the main thread).
TEST_F(SocketIoClientTest, AnAckAskedForAsADocumentIsReadInPlaceAndItsPlainValueIsTheValueCallbacks) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));

  // 6000 rows make a reply large enough for the second pair of acks; the last one's id, 5999, is
  // checked to see that the document was read to its end.
  json rows = json::array();
  for (int i = 0; i < 6000; ++i) rows.push_back({{"id", i}, {"name", "player-" + std::to_string(i)}, {"score", i * 0.5}});
  const json small = json::array({1, "two", {{"three", 3.5}}, nullptr});
  const json large = json::array({rows});
  std::vector<std::string> order;
  json smallValue, largeValue, smallFromDocument, largeFromDocument;
  int64_t lastId = -1;
  // Passed as a const reference, whereas the large one further down is handed over as a temporary
  // copy, so both ways of emitting take part in the same order.
  client.Emit("echo", small, DocumentAckCallback([&](const JsonDocument& args) {
    order.push_back("small document");
    const JsonElement root = args.Root();
    ASSERT_EQ(root.Size(), 4u);
    EXPECT_EQ(root[0].AsInt64(), 1);
    EXPECT_EQ(root[1].AsString(), "two");
    EXPECT_EQ(root[2].Find("three")->AsDouble(), 3.5);
    EXPECT_TRUE(root[3].IsNull());
    smallFromDocument = args.Plain();
  }));
  client.Emit("echo", small, [&](const json& args) {
    order.push_back("small value");
    smallValue = args;
  });
  client.Emit("echo", json(large), DocumentAckCallback([&](const JsonDocument& args) {
    order.push_back("large document");
    const JsonElement list = args.Root()[0];
    // Read through the document itself, without building the plain value first: the first argument
    // is the list, and its last element is found by index.
    lastId = list[list.Size() - 1].Find("id")->AsInt64();
    largeFromDocument = args.Plain();
  }));
  client.Emit("echo", large, [&](const json& args) {
    order.push_back("large value");
    largeValue = args;
  });
  ASSERT_TRUE(DrainUntil([&] { return order.size() == 4; })) << testing::PrintToString(order);

  EXPECT_EQ(order, (std::vector<std::string>{"small document", "small value", "large document", "large value"}));
  EXPECT_EQ(smallFromDocument, small);
  EXPECT_EQ(smallValue, small);
  EXPECT_EQ(lastId, 5999);
  EXPECT_EQ(largeFromDocument, large);
  EXPECT_EQ(largeValue, large);
}

// An ack asked for as a document that nests too deep (the server echoes
// what it was sent) is refused with its reason, its callback never runs, and
// the next one is read.
TEST_F(SocketIoClientTest, AnAckDocumentNestedTooDeepIsRefusedWithItsReasonAndTheNextOneArrives) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  LogCapture log;

  json deep = json::array();
  // Each round wraps the value in one more array, giving about 200 levels against the 128 allowed.
  // The limit applies to the ack read as a document, so the request itself still goes out.
  for (int i = 0; i < 200; ++i) deep = json::array({deep});
  bool deepArrived = false;
  std::optional<int64_t> next;
  client.Emit("echo", json::array({deep}), DocumentAckCallback([&](const JsonDocument&) { deepArrived = true; }));
  // Also serves as the signal to look: acks arrive in order, so once this one is in, the deep one
  // has already been dealt with.
  client.Emit("echo", json::array({7}), DocumentAckCallback([&](const JsonDocument& args) { next = args.Root()[0].AsInt64(); }));
  ASSERT_TRUE(DrainUntil([&] { return next.has_value(); }));
  EXPECT_EQ(*next, 7);
  EXPECT_FALSE(deepArrived);
  EXPECT_EQ(log.Count("socket.io: ACK payload refused, nested deeper than 128 levels"), 1u);
  // The payload is valid JSON, and must be reported for its depth alone, not a second time as
  // unreadable.
  EXPECT_EQ(log.Count("ACK payload is not JSON"), 0u);
}

TEST_F(SocketIoClientTest, AfterAServerRestartItReconnectsWithTheLiveQueryAndSendsTheBufferAfterTheConnectHandlers) {
  DevServer server;
  // Shared with the client, not copied into it: a value set later is used by the next handshake
  // without touching the client.
  auto query = std::make_shared<QueryParameters>();
  query->Set("session", "none");
  auto options = OptionsFor(server);
  options.query = query;
  SocketIoClient client(options);
  Recorder recorder(client);
  // As the game does: the next handshake names this connection, and the
  // first thing said on every connection is its own.
  client.On(SocketEventType::Connect, [&](SocketIoClient& socket, auto&, auto&) {
    query->Set("session", socket.Id());
    socket.Emit("log", LogEvent("hello"));
  });
  client.On("reconnect", [&](SocketIoClient& socket, auto&, auto&) { socket.Emit("log", LogEvent("again")); });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  const std::string firstId = client.Id();

  server.Stop();
  ASSERT_TRUE(DrainUntil([&] { return !client.IsConnected(); }));
  // There is no connection here, so these wait in the send buffer until the server is back.
  for (auto name : {"buffered-1", "buffered-2", "buffered-3"}) client.Emit("log", LogEvent(name));
  server.Start();
  ASSERT_TRUE(DrainUntil([&] { return recorder.Count("reconnect") == 1; }));

  EXPECT_EQ(recorder.WithoutErrors(),
            (std::vector<std::string>{"connect", "disconnect:transport close", "connect", "reconnect"}));
  const std::string secondId = client.Id();
  EXPECT_NE(secondId, firstId);
  // The connect handler speaks first, then the reconnect handler, and only then is the buffer
  // sent. Sending the buffer before the handlers had run would put game messages ahead of the
  // greeting.
  const std::vector<std::string> expected = {"hello", "again", "buffered-1", "buffered-2", "buffered-3"};
  json state;
  // Emits travel on their own time after the reconnect, so the server's state is polled until the
  // expected number has arrived.
  ASSERT_TRUE(DrainUntil([&] {
    state = server.DebugState();
    return LoggedBy(state, secondId).size() == expected.size();
  }));
  EXPECT_EQ(LoggedBy(state, secondId), expected);
  ASSERT_EQ(state["handshakes"].size(), 1u);
  // The restarted server has seen a single handshake, and it carries the first connection's id.
  // "none" here would mean that the query had been read once and kept.
  EXPECT_EQ(state["handshakes"][0]["query"]["session"], firstId);
}

// A request the server read but never answered (it stopped, then died) is
// answered by the next server when the client is asked to send it again;
// otherwise its ack never runs.
TEST_F(SocketIoClientTest, AnUnansweredEmitGoesAgainOnTheNextConnectionWhenAsked) {
  DevServer server;
  auto options = OptionsFor(server);
  options.resendUnanswered = true;
  SocketIoClient again(options);
  SocketIoClient once(OptionsFor(server));
  again.Open();
  once.Open();
  ASSERT_TRUE(DrainUntil([&] { return again.IsConnected() && once.IsConnected(); }));
  server.Pause();
  json answered;
  bool lostAnswered = false;
  again.Emit("echo", json::array({"kept"}), [&](const json& args) { answered = args; });
  once.Emit("echo", json::array({"lost"}), [&](const json&) { lostAnswered = true; });
  server.Kill();
  server.Start();
  ASSERT_TRUE(DrainUntil([&] { return answered.is_array(); }, std::chrono::seconds(30)));
  EXPECT_EQ(answered, json::array({"kept"}));
  ASSERT_TRUE(DrainUntil([&] { return once.IsConnected(); }));
  bool after = false;
  once.Emit("echo", json::array({"after"}), [&](const json&) { after = true; });
  ASSERT_TRUE(DrainUntil([&] { return after; }));
  EXPECT_FALSE(lostAnswered) << "not asked to go again: lost with its connection";
}

TEST_F(SocketIoClientTest, EmitsBeforeTheFirstConnectionWaitAndADeadServerIsReportedAndRetried) {
  DevServer server;
  // Taken while the server is up; after Stop and Start it is reached at the same address, so the
  // options stay good.
  const auto options = OptionsFor(server);
  server.Stop();
  SocketIoClient client(options);
  Recorder recorder(client);
  // One emit before Open and one after it, both without a connection: each must be kept, and in
  // this order.
  client.Emit("log", LogEvent("early-1"));
  client.Open();
  client.Emit("log", LogEvent("early-2"));
  ASSERT_TRUE(DrainUntil([&] { return recorder.Has("error:"); }));
  EXPECT_FALSE(client.IsConnected());

  server.Start();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  EXPECT_EQ(recorder.Count("reconnect"), 1u) << "a first connection that needed retries counts as a reconnection";
  json state;
  ASSERT_TRUE(DrainUntil([&] {
    state = server.DebugState();
    return LoggedBy(state, client.Id()).size() == 2;
  }));
  EXPECT_EQ(LoggedBy(state, client.Id()), (std::vector<std::string>{"early-1", "early-2"}));
}

// Offline play is quiet: one error line for the first failed attempt, then
// a summary at most once per interval, and one line when the server is back.
TEST_F(SocketIoClientTest, OfflineTheFailuresAreOneLineThenASummaryPerIntervalThenOneLineBack) {
  DevServer server;
  auto options = OptionsFor(server);
  server.Stop();
  // A 20 ms delay against a 400 ms report interval lets many attempts fail between two summaries,
  // which is what makes the quiet log worth checking.
  options.reconnectionDelay = std::chrono::milliseconds(20);
  options.reconnectionDelayMax = std::chrono::milliseconds(20);
  options.offlineReportInterval = std::chrono::milliseconds(400);
  LogCapture log;
  SocketIoClient client(options);
  client.Open();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(DrainUntil([&] { return log.Count("socket.io: still offline: ") >= 2; }, std::chrono::seconds(10)));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(log.Count("socket.io: cannot connect to"), 1u);
  EXPECT_EQ(log.Count("reconnecting in"), 0u);
  // The bound follows the time that really passed: 0.9 s at 0.4 s each gives 2, plus 1 makes 3
  // lines at most. A slow machine thus doesn't fail the test.
  EXPECT_LE(log.Count("socket.io: still offline: "), static_cast<size_t>(seconds / 0.4) + 1) << "over " << seconds;
  // The summary counts the attempts that went by without a line each.
  std::string last;
  for (const std::string& text : log.Texts())
    if (text.find("still offline: ") != std::string::npos) last = text;
  // 15 is the length of "still offline: ", so stoi starts at the number and stops at the first
  // character after it. Both the text and its trailing space are part of the count.
  const int attempts = std::stoi(last.substr(last.find("still offline: ") + 15));
  EXPECT_GT(attempts, 5) << last;

  server.Start();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  // The one line for the return has its own wording, so it isn't mixed up with the summaries
  // counted above.
  EXPECT_EQ(log.Count("failed attempts since "), 1u);
}

TEST_F(SocketIoClientTest, ALinkWithoutPingsIsTakenAsDeadAndReplaced) {
  testsupport::DevServerOptions fastPings;
  // Short ping times let the client give up on a silent link within the test's patience.
  fastPings.extraArgs = {"--ping-interval", "200", "--ping-timeout", "200"};
  DevServer server(fastPings);
  SocketIoClient client(OptionsFor(server));
  Recorder recorder(client);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  // A paused server keeps the socket open and merely falls silent, so the missing pings are the
  // only sign that the link is dead.
  server.Pause();
  ASSERT_TRUE(DrainUntil([&] { return !client.IsConnected(); }));
  EXPECT_EQ(recorder.seen.back(), "disconnect:ping timeout");
  server.Resume();
  ASSERT_TRUE(DrainUntil([&] { return recorder.Count("reconnect") == 1; }, std::chrono::seconds(30)));
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(SocketIoClientTest, BadFramesAreLoggedAsErrorsNeverDeliveredAndTheConnectionGoesOn) {
  struct Case {
    std::string kind;
    std::string logged;
  };
  // Each kind names a frame the server is asked to send, paired with the text its refusal must
  // leave in the log. They cover both framing layers, the JSON payload, and binary frames.
  const Case cases[] = {
      {"non_json_event", "EVENT payload is not JSON"},
      {"not_array_event", "EVENT payload is not a JSON array"},
      {"event_without_name", "EVENT without an event name"},
      {"unknown_engine_packet", "unknown Engine.IO packet type '9'"},
      {"unknown_socket_packet", "unknown Socket.IO packet type '9'"},
      {"bad_ack", "ACK without an id"},
      {"empty_frame", "empty Engine.IO packet"},
      {"binary_frame", "binary WebSocket frame"},
  };
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  Recorder recorder(client);
  int bad = 0;
  client.On("debug_bad", [&](auto&, auto&, auto&) { ++bad; });
  bool after = false;
  // The sign that the bad frames have gone by. Waiting for a fixed time instead could look at the
  // log too early.
  client.On("debug_after", [&](auto&, auto&, auto&) { after = true; });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  const std::string id = client.Id();

  LogCapture capture;
  json kinds = json::array();
  for (const auto& c : cases) kinds.push_back(c.kind);
  client.Emit("debug_bad_frame", json::array({{{"kinds", kinds}}}));
  ASSERT_TRUE(DrainUntil([&] { return after; }));

  for (const auto& c : cases) EXPECT_TRUE(capture.ContainsError(c.logged)) << c.kind;
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"connect"}));
  // The same id, with nothing but "connect" recorded, shows that the link was kept and not quietly
  // replaced.
  EXPECT_EQ(client.Id(), id);
  json echoed;
  client.Emit("echo", json::array({"still here"}), [&](const json& args) { echoed = args; });
  ASSERT_TRUE(DrainUntil([&] { return !echoed.is_null(); }));
  EXPECT_EQ(echoed, json::array({"still here"}));
}

TEST_F(SocketIoClientTest, AnOversizeMessageDropsTheLinkWhichIsThenReplaced) {
  DevServer server;
  auto options = OptionsFor(server);
  // 64 KB against the 100 KB asked for below: the message is over the limit, while ordinary
  // traffic stays well under it.
  options.maxMessageSize = 64 * 1024;
  SocketIoClient client(options);
  Recorder recorder(client);
  int big = 0;
  client.On("debug_big", [&](auto&, auto&, auto&) { ++big; });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));

  LogCapture capture;
  client.Emit("debug_bad_frame", json::array({{{"kinds", {"oversize"}}, {"size", 100 * 1024}}}));
  ASSERT_TRUE(DrainUntil([&] { return recorder.Count("reconnect") == 1; }));
  // Unlike a bad frame, an oversize message costs the connection. The limit shows up in the
  // reason, and the handler for the event never sees any of it.
  EXPECT_EQ(recorder.seen,
            (std::vector<std::string>{"connect", "disconnect:transport error: message too big", "connect", "reconnect"}));
  EXPECT_EQ(big, 0);
}

TEST_F(SocketIoClientTest, ARefusedHandshakeIsAnErrorAndIsRetried) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  Recorder recorder(client);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  LogCapture capture;
  client.Emit("debug_refuse_next", json::array({{{"count", 1}}}));
  ASSERT_TRUE(DrainUntil([&] { return recorder.Count("reconnect") == 1; }));
  // The full order: the server closes the link, the next handshake is refused once, as the count
  // of 1 asked, and the attempt after that succeeds. The refusal counts as an error, not as a
  // disconnect, since that connection was never up.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"connect", "disconnect:transport close",
                                                     "error:connection refused: refused on request", "connect",
                                                     "reconnect"}));
  EXPECT_TRUE(capture.ContainsError("the server refused the connection: refused on request"));
}

TEST_F(SocketIoClientTest, AServerDisconnectIsFinalUntilOpenIsCalledAgain) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  Recorder recorder(client);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  client.Emit("debug_disconnect");
  ASSERT_TRUE(DrainUntil([&] { return !client.IsConnected(); }));
  // This reason differs from a lost transport: the server meant it, so the client doesn't try
  // again by itself.
  EXPECT_EQ(recorder.seen.back(), "disconnect:io server disconnect");

  // Emitted while kicked out: it is buffered like any other and goes out on the connection that
  // Open makes.
  client.Emit("log", LogEvent("while-kicked"));
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  // Open begins a new connection of its own, so it must be reported as a connect and not as a
  // reconnect.
  EXPECT_EQ(recorder.Count("reconnect"), 0u);
  json state;
  ASSERT_TRUE(DrainUntil([&] {
    state = server.DebugState();
    return LoggedBy(state, client.Id()).size() == 1;
  }));
}

TEST_F(SocketIoClientTest, CloseSaysGoodbyeJoinsAndNothingArrivesAfterwards) {
  DevServer server;
  auto client = std::make_unique<SocketIoClient>(OptionsFor(server));
  Recorder recorder(*client);
  int events = 0;
  client->On("user_info", [&](auto&, auto&, auto&) { ++events; });
  client->Open();
  ASSERT_TRUE(DrainUntil([&] { return client->IsConnected(); }));
  const std::string id = client->Id();
  // Asks for an event and closes without draining in between, so the answer may already be under
  // way or queued when Close is called.
  client->Emit("debug_push", json::array({{{"event", "user_info"}, {"args", {1}}}}));

  client->Close();
  EXPECT_FALSE(client->IsConnected());
  // Nothing was drained since Close, so the disconnect must have been reported by Close itself
  // before it returned.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"connect", "disconnect:io client disconnect"}));
  client.reset();
  // Runs whatever is still queued after the client is gone. Such an item must neither reach the
  // handlers nor touch the destroyed client.
  MainThread::Drain();
  EXPECT_EQ(events, 0) << "events posted before Close are not delivered after it";
  EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST_F(SocketIoClientTest, CloseAndTheDestructorReturnWhileTheServerIsUnreachable) {
  DevServer server;
  auto options = OptionsFor(server);
  server.Kill();
  // A Close or a destructor that hangs ends the run here within seconds,
  // saying so, instead of at CTest's time-out.
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate makes this return early once done is set, and also copes with wake-ups without
    // cause. It gives false only when 30 s have passed with done still unset.
    if (!returned.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) {
      std::fprintf(stderr, "Close or the destructor of a client of an unreachable server hung for 30 s\n");
      // _Exit skips destructors and exit handlers, which could themselves wait for the client that
      // hangs.
      std::_Exit(1);
    }
  });
  std::vector<std::string> seen;
  // Starts as true so that only the real answer after Close can turn it false; had the line never
  // been reached, the check would fail.
  bool connectedAfterClose = true;
  {
    SocketIoClient client(options);
    Recorder recorder(client);
    client.Open();
    // EXPECT and not ASSERT, because an early return here would destroy the watchdog while still
    // joinable, which terminates the process.
    EXPECT_TRUE(DrainUntil([&] { return recorder.Has("error:"); }));
    client.Close();
    connectedAfterClose = client.IsConnected();
    client.Open();  // a second life on a fresh thread
    client.Emit("log", LogEvent("never-sent"));
    // Copied out because the recorder ends with this scope, while the checks come after the
    // watchdog has been joined.
    seen = recorder.seen;
  }  // the destructor closes while reconnecting
  {
    // Set under the mutex, so the change can't fall between the watchdog's look at done and its
    // going to sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    done = true;
  }
  returned.notify_one();
  watchdog.join();
  EXPECT_FALSE(connectedAfterClose);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "connect"), 0);
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& s) { return s.rfind("error:", 0) == 0; }));
}

TEST_F(SocketIoClientTest, AnUnparsableAddressIsLoggedAndNeverConnects) {
  LogCapture capture;
  SocketIoClient::Options options;
  options.url = "tcp://nowhere";
  SocketIoClient client(options);
  client.Open();
  client.Emit("log", LogEvent("x"));
  // Nothing is drained first: the address is judged on the calling thread, and the error is in the
  // log by the time these calls have returned. Emitting on such a client has to be harmless too.
  EXPECT_TRUE(capture.ContainsError("bad address \"tcp://nowhere\""));
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SocketIoClientTest, AnAttemptThatGetsNoHandshakeTimesOutAndIsRetried) {
  DevServer server;
  auto options = OptionsFor(server);
  options.connectTimeout = std::chrono::milliseconds(300);
  server.Pause();  // the kernel still accepts the TCP connection; nobody answers
  SocketIoClient client(options);
  Recorder recorder(client);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return recorder.Has("error:"); }));
  // The very first report is the time-out, with the configured 300 ms in it: an accepted TCP
  // connection alone is not announced as "connect".
  EXPECT_EQ(recorder.seen.front(), "error:timed out after 300 ms");
  server.Resume();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
}

TEST_F(SocketIoClientTest, TheInstalledEncoderWritesAndReadsEveryPayload) {
  // Marks what it writes and counts what it reads, from two threads.
  struct MarkingEncoder : JsonEncoder {
    std::string Encode(const json& data) const override {
      json marked = data;
      // The encoder gets the event name and its arguments as one array, so what is appended here
      // arrives as a further argument. That is how emitting [1] comes back as [1, "marked"].
      marked.push_back("marked");
      return marked.dump();
    }
    json Decode(std::string_view text) const override {
      ++decoded;
      return json::parse(text);
    }
    // Mutable because Decode is const, and atomic because the network thread may count while the
    // main thread reads.
    mutable std::atomic<int> decoded{0};
  };
  auto encoder = std::make_shared<MarkingEncoder>();
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  // Installed before Open, so that no payload is handled by the default encoder first.
  client.SetEncoder(encoder);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  json echoed;
  client.Emit("echo", json::array({1}), [&](const json& args) { echoed = args; });
  ASSERT_TRUE(DrainUntil([&] { return !echoed.is_null(); }));
  EXPECT_EQ(echoed, json::array({1, "marked"}));
  EXPECT_GE(encoder->decoded.load(), 1);
}

TEST_F(SocketIoClientTest, ServerPingsAreAnsweredSoAFastPingingServerKeepsTheLink) {
  testsupport::DevServerOptions fastPings;
  // Pings every 100 ms, so the five answers waited for below take about half a second.
  fastPings.extraArgs = {"--ping-interval", "100", "--ping-timeout", "2000"};
  DevServer server(fastPings);
  SocketIoClient client(OptionsFor(server));
  Recorder recorder(client);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  // The server sends its next ping only once the last was answered.
  ASSERT_TRUE(DrainUntil([&] { return server.DebugState()["handshakes"][0]["pongs"].get<int>() >= 5; }));
  // Several ping rounds passed and the list still holds one connect, so the answers kept this link
  // up and no reconnect covered for a missing one.
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"connect"}));
}

TEST_F(SocketIoClientTest, AServerQuestionIsAnsweredThroughSendAck) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  client.On("debug_question", [](SocketIoClient& socket, const SocketPacket& packet, const json& args) {
    // An event carries an id only if the sender wants an answer, and SendAck needs that id to
    // match the two. In a lambda the assertion leaves just the handler.
    ASSERT_TRUE(packet.id);
    socket.SendAck(*packet.id, json::array({"answer to", args.at(0)}));
  });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  client.Emit("debug_ask", json::array({42}));
  json state;
  ASSERT_TRUE(DrainUntil([&] {
    state = server.DebugState();
    return !state["answers"].empty();
  }));
  // The server keeps the answers it gets, and this one shows that the question's 42 went out,
  // through the handler and back.
  EXPECT_EQ(state["answers"][0]["answer"], json::array({"answer to", 42}));
}

TEST_F(SocketIoClientTest, AFullSendBufferDropsTheOldestEmitWithALogLine) {
  DevServer server;
  auto options = OptionsFor(server);
  // Room for two, while three emits are made before any connection: the third pushes out the
  // first, and the later two keep their order.
  options.sendBufferLimit = 2;
  LogCapture capture;
  SocketIoClient client(options);
  bool oldestAnswered = false;
  client.Emit("log", LogEvent("first"), [&](const json&) { oldestAnswered = true; });
  client.Emit("log", LogEvent("second"));
  client.Emit("log", LogEvent("third"));
  EXPECT_TRUE(capture.ContainsError("send buffer full; oldest emit \"log\" dropped"));
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  json state;
  ASSERT_TRUE(DrainUntil([&] {
    state = server.DebugState();
    return LoggedBy(state, client.Id()).size() == 2;
  }));
  EXPECT_EQ(LoggedBy(state, client.Id()), (std::vector<std::string>{"second", "third"}));
  // An ack that was wrongly still to come for the dropped emit would be delivered here, before the
  // check that its callback never ran.
  MainThread::Drain();
  EXPECT_FALSE(oldestAnswered);
}

// Tracked emits are the owner's to keep: they go only on the connection that
// is up, never into the buffer, and each one is reported once it is on the
// socket -- the last ones by Close itself, which still sends them.
TEST_F(SocketIoClientTest, TrackedEmitsGoOnlyOnALiveConnectionAndAreReportedWritten) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  std::vector<uint64_t> written;
  // The tags are the caller's own numbers, returned once the emit has been written. They are what
  // lets an owner decide which emits it has to send again.
  client.SetWrittenHandler([&](uint64_t tag) { written.push_back(tag); });
  // Made before Open, so it is dropped without a report: tag 1 must not show up in any of the
  // lists below.
  client.EmitTracked("log", LogEvent("before_open"), 1);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  client.EmitTracked("log", LogEvent("first"), 2);
  client.EmitTracked("log", LogEvent("second"), 3);
  ASSERT_TRUE(DrainUntil([&] { return written.size() == 2; }));
  EXPECT_EQ(written, (std::vector<uint64_t>{2, 3}));
  client.EmitTracked("log", LogEvent("at_close"), 4);
  const std::string id = client.Id();
  client.Close();
  // Checked straight after Close without draining, so tag 4 must have been reported from within
  // Close, not through the main thread's queue.
  EXPECT_EQ(written, (std::vector<uint64_t>{2, 3, 4}));
  const std::vector<std::string> sent{"first", "second", "at_close"};
  EXPECT_TRUE(DrainUntil([&] { return LoggedBy(server.DebugState(), id) == sent; }))
      << server.DebugState().dump();

  client.EmitTracked("log", LogEvent("after_close"), 5);
  // A new connection comes up and closes again, which gives a wrongly buffered tag 5 its chance to
  // be sent and reported.
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  client.Close();
  EXPECT_EQ(written, (std::vector<uint64_t>{2, 3, 4})) << "a tracked emit without a connection is not kept";
}

// An emit handed over by move is encoded on the network thread; it keeps its
// place among emits made by reference, and one that cannot be encoded or is
// over the message limit is logged and dropped, its ack never run.
TEST_F(SocketIoClientTest, EmitsHandedOverByMoveAreEncodedOffTheMainThreadInOrderAndTheUnsendableDropped) {
  struct ThreadNotingEncoder : JsonEncoder {
    std::string Encode(const json& data) const override {
      // data[0] is the event name and data[1] its first argument. The throw comes before the
      // thread is noted, so the refused emit does not appear in the list of threads.
      if (data.size() > 1 && data[1].is_object() && data[1].value("event", "") == "unwritable")
        throw std::runtime_error("refused on purpose");
      std::lock_guard lock(mutex);
      threads.push_back(std::this_thread::get_id());
      return data.dump();
    }
    json Decode(std::string_view text) const override { return json::parse(text); }
    // Encode is const and runs on the main and the network thread, so the list it fills needs a
    // lock and both members must be mutable.
    mutable std::mutex mutex;
    mutable std::vector<std::thread::id> threads;
  };
  auto encoder = std::make_shared<ThreadNotingEncoder>();
  DevServer server;
  LogCapture capture;
  SocketIoClient client(OptionsFor(server));
  client.SetEncoder(encoder);
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));

  int answered = 0;
  bool droppedAnswered = false;
  // A named constant, so its emit goes by reference, whereas the temporaries in the other calls
  // are handed over by move.
  const json byReference = LogEvent("second");
  client.Emit("log", LogEvent("first"), [&](const json&) { ++answered; });
  client.Emit("log", byReference, [&](const json&) { ++answered; });
  client.Emit("log", LogEvent("unwritable"), [&](const json&) { droppedAnswered = true; });
  // The padding alone is 1,048,576 bytes, so this emit encodes well and is refused only
  // afterwards, for its size. It is made between the good ones to show that dropping it doesn't
  // disturb their order.
  client.Emit("log", json::array({{{"event", "huge"}, {"pad", std::string(1 << 20, 'x')}}}),
              [&](const json&) { droppedAnswered = true; });
  client.Emit("log", LogEvent("third"), [&](const json&) { ++answered; });
  ASSERT_TRUE(DrainUntil([&] { return answered == 3; }));
  json state;
  ASSERT_TRUE(DrainUntil([&] {
    state = server.DebugState();
    return LoggedBy(state, client.Id()).size() == 3;
  }));
  EXPECT_EQ(LoggedBy(state, client.Id()), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(capture.ContainsError("emit \"log\" cannot be encoded (refused on purpose); dropped"));
  EXPECT_TRUE(capture.ContainsError("bytes is over the message limit; dropped"));
  // Delivers anything still queued, so that a late answer to a dropped emit would be seen by the
  // check that follows.
  MainThread::Drain();
  EXPECT_FALSE(droppedAnswered);
  client.Close();
  std::lock_guard lock(encoder->mutex);
  const auto onMain = std::count(encoder->threads.begin(), encoder->threads.end(), std::this_thread::get_id());
  // Only "second" went by reference. "first", "third" and the oversize one were encoded on the
  // network thread, and "unwritable" threw before its thread was noted.
  EXPECT_EQ(onMain, 1) << "only the emit made by reference is encoded on the main thread";
}

// Emits made in one go are written while earlier ones are still going out
// (the transport corks the socket until its queue is empty): each reaches
// the server whole and in order, and a lone emit after the burst, written
// with nothing behind it, is answered too.
TEST_F(SocketIoClientTest, ABurstOfEmitsArrivesWholeAndInOrderAndALoneEmitAfterItIsAnswered) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));

  constexpr int kBurst = 300;
  std::vector<int> order;
  int mismatched = 0;
  for (int i = 0; i < kBurst; ++i) {
    // From a few bytes to about 60 KB, so some frames span segments.
    const json payload = {{"i", i}, {"pad", std::string(static_cast<size_t>(i * 211 % 60000), 'a' + i % 26)}};
    // The payload is copied into the callback, since the loop's own is gone by the time the answer
    // comes. The counters are shared by reference, as all the callbacks run on this thread.
    client.Emit("echo", json::array({payload}), [&, payload](const json& args) {
      if (args != json::array({payload})) ++mismatched;
      order.push_back(payload["i"].get<int>());
    });
  }
  ASSERT_TRUE(DrainUntil([&] { return order.size() == kBurst; }));
  EXPECT_EQ(mismatched, 0);
  std::vector<int> expected(kBurst);
  for (int i = 0; i < kBurst; ++i) expected[static_cast<size_t>(i)] = i;
  EXPECT_EQ(order, expected);

  std::optional<json> lone;
  // Sent only when all the earlier answers are in, so no later write follows that could push it
  // out. If the transport held back the last piece, this would time out.
  client.Emit("echo", json::array({"after"}), [&](const json& args) { lone = args; });
  ASSERT_TRUE(DrainUntil([&] { return lone.has_value(); }));
  EXPECT_EQ(*lone, json::array({"after"}));
}

// A burst of replies crosses to the main thread as one posted item, weighed
// as the replies it carries, and one drain delivers them all in order.
TEST_F(SocketIoClientTest, ABurstOfRepliesCrossesToTheMainThreadOnceAndOneDrainDeliversItInOrder) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  std::vector<std::string> heard;
  client.On("leader_board", [&](auto&, auto&, const json& args) {
    heard.push_back(args.at(0).at("userInfos").at(0).at("id").get<std::string>());
  });
  bool after = false;
  client.On("debug_after", [&](auto&, auto&, auto&) { after = true; });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));

  constexpr int kReplies = 40;
  // Replies of about 1000 bytes each: the weight of all of them is more than
  // that of one fewer.
  client.Emit("debug_flood", json::array({{{"count", kReplies}, {"size", 1000}}}));
  constexpr size_t kAllOfThem = kReplies * 990u;
  // The main thread takes nothing until the whole burst has arrived.
  testsupport::WaitUntil([&] { return MainThread::PendingBytes() >= kAllOfThem; });
  ASSERT_GE(MainThread::PendingBytes(), kAllOfThem);
  EXPECT_EQ(MainThread::Pending(), 1u);
  MainThread::Drain();
  ASSERT_EQ(heard.size(), static_cast<size_t>(kReplies));
  for (int n = 0; n < kReplies; ++n) EXPECT_EQ(heard[static_cast<size_t>(n)], "flood-" + std::to_string(n));
  // What was weighed is taken off once delivered.
  ASSERT_TRUE(DrainUntil([&] { return after; }));
  EXPECT_LT(MainThread::PendingBytes(), 250u);
}

TEST_F(SocketIoClientTest, AnEventsSubscribersRunInOrderOneRemovedByAnotherIsSkippedAndAThrowingOneLeavesTheRest) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  LogCapture log;
  std::vector<std::string> seen;
  // Filled in only when the third handler is registered, so the second one captures it by
  // reference and reads it when the event arrives.
  SubscriptionId third = 0;
  bool removed = false;
  client.On("note", [&](auto&, auto&, const json& args) {
    seen.push_back("first:" + args.at(0).dump());
    // Thrown by the first in line, so the others run only if the client catches it for each
    // subscriber separately.
    throw std::runtime_error("first subscriber failed");
  });
  client.On("note", [&](auto&, auto&, auto&) {
    seen.push_back("second");
    // Removes a subscriber that is still due in the round now running, and it must be skipped in
    // that very round. The flag keeps the second event from calling Off again, which would return
    // false and overwrite the result.
    if (!removed) removed = client.Off(third);
  });
  third = client.On("note", [&](auto&, auto&, auto&) { seen.push_back("third"); });
  client.On("note", [&](auto&, auto&, auto&) { seen.push_back("fourth"); });
  client.On("other", [&](auto&, auto&, auto&) { seen.push_back("other"); });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  for (int i = 1; i <= 2; ++i)
    client.Emit("debug_push", json::array({{{"event", "note"}, {"args", json::array({i})}}}));
  // Two events with three remaining subscribers each make six entries; the third handler adds none
  // to either.
  ASSERT_TRUE(DrainUntil([&] { return seen.size() >= 6; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"first:1", "second", "fourth", "first:2", "second", "fourth"}));
  EXPECT_TRUE(removed);
  // A second removal of the same id reports false and changes nothing.
  EXPECT_FALSE(client.Off(third));
  // Once for each event: a subscriber that throws is logged but stays subscribed.
  EXPECT_EQ(log.Count("std::runtime_error: first subscriber failed"), 2u);
}

// The server keeps a dropped socket's state for a while: the client comes
// back with its private session id and the offset of the last event it got,
// the socket keeps its id, and the push sent to its player while it was away
// arrives once, after the connect and "reconnect" handlers, with its own
// arguments only (the offset taken off, a text last argument kept). What
// came before the drop is not sent again.
TEST_F(SocketIoClientTest, ADroppedTransportIsRecoveredAndThePushMissedMeanwhileArrivesOnce) {
  DevServer server;
  LogCapture log;
  RecoveringPlayer player(server);
  SocketIoClient& client = player.client;
  const std::string id = client.Id();
  player.Push(json::array({1, "one"}));
  EXPECT_FALSE(client.Recovered());

  client.Emit("debug_drop", json::array({{{"push", {{"event", "note"}, {"args", json::array({2, "two"})}}}}}));
  ASSERT_TRUE(DrainUntil([&] { return player.notes.size() == 2; }));
  EXPECT_EQ(player.notes, (std::vector<json>{json::array({1, "one"}), json::array({2, "two"})}));
  EXPECT_EQ(player.recorder.seen, (std::vector<std::string>{"connect", "note", "disconnect:transport close", "connect",
                                                            "reconnect", "note"}));
  EXPECT_EQ(player.recoveredAtConnect, (std::vector<bool>{false, true}));
  EXPECT_TRUE(client.Recovered());
  EXPECT_EQ(client.Id(), id);
  EXPECT_EQ(log.Count("socket.io: reconnected, state recovered (1 missed packet follows)"), 1u);
  for (const json& data : player.connectData) {
    EXPECT_EQ(data["sid"], id);
    EXPECT_FALSE(data.contains("pid")) << "the private session id stays in the network half";
  }
  // The push went out while the client was away; the server restored the
  // socket it had (same id: the private session id and a known offset were
  // offered).
  const json state = server.DebugState();
  ASSERT_EQ(state["handshakes"].size(), 2u);
  ASSERT_EQ(state["drops"].size(), 1u);
  EXPECT_EQ(state["handshakes"][1]["socketId"], id);
  EXPECT_LT(state["drops"][0]["pushedAt"].get<int64_t>(), state["handshakes"][1]["at"].get<int64_t>());

  // Nothing more comes after an answer that left after anything repeated.
  std::optional<json> echoed;
  client.Emit("echo", json::array({"after"}), [&](const json& args) { echoed = args; });
  ASSERT_TRUE(DrainUntil([&] { return echoed.has_value(); }));
  EXPECT_EQ(player.notes.size(), 2u);

  client.Emit("debug_disconnect");
  ASSERT_TRUE(DrainUntil([&] { return !client.IsConnected(); }));
  EXPECT_FALSE(client.Recovered()) << "until the disconnect";
}

// A server that restarted has no state to restore: the reconnection is a new
// session (a new socket id), said in the log, and works as any connection;
// the new session's own id is offered next time, and recovers.
TEST_F(SocketIoClientTest, AReconnectionAfterAServerRestartIsANewSessionThatWorksAndRecoversLater) {
  DevServer server;
  LogCapture log;
  RecoveringPlayer player(server);
  SocketIoClient& client = player.client;
  const std::string firstId = client.Id();
  player.Push(json::array({"before"}));

  server.Restart();
  ASSERT_TRUE(DrainUntil([&] { return player.recorder.Count("reconnect") == 1; }));
  EXPECT_FALSE(client.Recovered());
  EXPECT_EQ(player.recoveredAtConnect, (std::vector<bool>{false, false}));
  const std::string secondId = client.Id();
  EXPECT_NE(secondId, firstId);
  EXPECT_EQ(log.Count("socket.io: reconnected, state not recovered: a new session"), 1u);
  player.Introduce();
  player.Push(json::array({3, {{"k", "v"}}, "three"}));
  std::optional<json> echoed;
  client.Emit("echo", json::array({"still", "works"}), [&](const json& args) { echoed = args; });
  ASSERT_TRUE(DrainUntil([&] { return echoed.has_value(); }));
  EXPECT_EQ(*echoed, json::array({"still", "works"}));

  client.Emit("debug_drop");
  ASSERT_TRUE(DrainUntil([&] { return player.recorder.Count("reconnect") == 2; }));
  EXPECT_TRUE(client.Recovered());
  EXPECT_EQ(client.Id(), secondId);
  EXPECT_EQ(player.notes, (std::vector<json>{json::array({"before"}), json::array({3, {{"k", "v"}}, "three"})}));
  EXPECT_EQ(log.Count("socket.io: reconnected, state recovered (0 missed packets follow)"), 1u);
}

// Close ends the session: a fresh Open offers nothing and starts a new one.
TEST_F(SocketIoClientTest, AFreshOpenAfterCloseStartsANewSession) {
  DevServer server;
  LogCapture log;
  RecoveringPlayer player(server);
  SocketIoClient& client = player.client;
  const std::string firstId = client.Id();
  player.Push(json::array({"before"}));
  client.Close();
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));
  EXPECT_NE(client.Id(), firstId);
  EXPECT_FALSE(client.Recovered());
  EXPECT_EQ(log.Count("socket.io: reconnected"), 0u) << "a first connection, not a reconnection";
}

// A hostile server's frames carry tokens, broken and cut off anywhere (the
// development server ends its truncated init_session frame with whatever
// text it is given, and names the event of its nested frame with it): the
// client refuses them with lines that show no piece of a token, in the log
// or on standard error.
TEST_F(SocketIoClientTest, AHostileServersFramesWithTokensInThemLeaveNoPieceOfATokenInAnyLine) {
  DevServer server;
  SocketIoClient client(OptionsFor(server));
  int after = 0;
  client.On("debug_after", [&](auto&, auto&, auto&) { ++after; });
  client.Open();
  ASSERT_TRUE(DrainUntil([&] { return client.IsConnected(); }));

  constexpr uint32_t kSeed = 20270105;
  secrettexts::SecretTexts texts(kSeed);
  std::mt19937 rng(kSeed);
  secrettexts::LeakFinder leaks;
  LogCapture capture;
  auto toStderr = std::make_shared<StderrSink>();
  testing::internal::CaptureStderr();
  Log::AddSink(toStderr);
  constexpr int kFrames = 40;
  for (int n = 0; n < kFrames; ++n) {
    const secrettexts::SecretText secret = texts.Next();
    leaks.Add(secrettexts::SecretTexts::Pieces(secret));
    const size_t length = n % 4 == 0 ? secret.text.size() : rng() % (secret.text.size() + 1);
    const std::string text = secret.text.substr(0, length) + "x";  // never empty: the server's default would stand
    json request = n % 2 == 0 ? json{{"kinds", {"truncated_init_session"}}, {"token", text}}
                              : json{{"kinds", {"nested"}}, {"event", text}, {"depth", n % 3 == 0 ? 200 : 1}};
    client.Emit("debug_bad_frame", json::array({request}));
    ASSERT_TRUE(DrainUntil([&] { return after == n + 1; })) << n;
  }
  Log::RemoveSink(toStderr);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_GE(capture.Count("EVENT payload"), static_cast<size_t>(kFrames / 2)) << "the frames were refused";
  for (const std::string& line : capture.Texts()) EXPECT_EQ(leaks.In(line), "") << "seed " << kSeed << ": " << line;
  EXPECT_EQ(leaks.In(written), "") << "seed " << kSeed << " on standard error:\n" << written;
  EXPECT_TRUE(client.IsConnected());
}
