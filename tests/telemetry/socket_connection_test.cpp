// SocketConnection's handler binding and sending, against the real
// development server (which pushes events back on request).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game_server_test_support.hpp"
#include "telemetry/socket_connection.hpp"
#include "telemetry/socket_handlers.hpp"

using namespace com::tarvel::sdk::message;
using Tarvel::ConnectionEvents;
using Tarvel::SocketConnection;

namespace {

// A handler object of every shape the rule knows.
class Probe : public engine::Behaviour {
 public:
  void ReceiveUserInfo(const SCUserInfo& sc) { userInfos.push_back(sc); }
  // Takes the same message as ReceiveUserInfo, but its return type keeps it from being subscribed.
  // The "user_info" pushed below must leave the counter at 0.
  int ReturnsSomething(SCUserInfo) { return ++returning; }
  void TakesTwo(SCUserInfo, SCGameSession) { ++takingTwo; }
  void TakesText(std::string) { ++takingText; }
  // Has two messages like TakesTwo, but is subscribed because its table entry names the event.
  // Each argument of the event fills one parameter.
  void ReceivePair(SCGameSession session, SCUpdateRank rank) { pairs.emplace_back(session.id.value_or(""), rank.rank); }
  void Connection(ConnectionEvents event) { connectionEvents.push_back(event); }
  static void ReceiveGameSession(SCGameSession sc) { staticCalls.push_back(sc.id.value_or("")); }

  std::vector<SCUserInfo> userInfos;
  std::vector<std::pair<std::string, int64_t>> pairs;
  std::vector<ConnectionEvents> connectionEvents;
  int returning = 0;
  int takingTwo = 0;
  int takingText = 0;
  // Shared by all Probe objects and not reset with them, so the fixture clears it before each
  // test.
  static inline std::vector<std::string> staticCalls;
  // A private method of the same shape cannot be declared in the table (it
  // does not compile), so it never receives anything.
};
TARVEL_SOCKET_HANDLER(Probe, ReceiveUserInfo);
TARVEL_SOCKET_HANDLER(Probe, ReturnsSomething);
TARVEL_SOCKET_HANDLER(Probe, TakesTwo);
TARVEL_SOCKET_HANDLER(Probe, TakesText);
TARVEL_SOCKET_HANDLER_EVENT(Probe, ReceivePair, "probe_pair");
TARVEL_SOCKET_HANDLER(Probe, Connection);
TARVEL_SOCKET_HANDLER(Probe, ReceiveGameSession);

// Declares nothing itself: it has the handlers of its base.
class DerivedProbe : public Probe {};

class SocketConnectionTest : public gameservertest::GameServerTest {
 protected:
  SocketConnectionTest() {
    Probe::staticCalls.clear();
    h.Build([&] {
      auto* go = engine::GameObject::Create("Connection");
      connection = go->AddComponent<SocketConnection>();
      connection->serverAddress = server.Url();
      // Lets Open() register the probe before the connection starts. Otherwise the first Connected
      // event could be missed.
      connection->autoConnect = false;
      probe = engine::GameObject::Create("Probe")->AddComponent<Probe>();
      return go;
    });
  }

  // The order matters: the first frame creates the client, and registering before Connect() lets
  // the probe hear the first Connected event.
  void Open() {
    h.Frames(1);
    connection->Register(probe);
    connection->Connect();
    ASSERT_TRUE(WaitFor([&] { return connection->IsConnected(); }));
  }

  // Asks the server to send `event` with `args` back to this connection.
  void Push(const std::string& event, const nlohmann::json& args) {
    connection->SocketManager()->Emit("debug_push", nlohmann::json::array({{{"event", event}, {"args", args}}}));
  }

  SocketConnection* connection = nullptr;
  Probe* probe = nullptr;
};

}  // namespace

TEST_F(SocketConnectionTest, PublicVoidHandlersReceiveTheirEventsByTheDeclaredShape) {
  Open();
  connection->Register(probe);  // a second time: nothing more is subscribed
  auto* derived = probe->gameObject->AddComponent<DerivedProbe>();
  connection->Register(derived);
  Push("user_info", nlohmann::json::array({{{"userId", "u1"}, {"extra", 1}}}));
  // 5000000000 does not fit in 32 bits (at most 2147483647), so a rank cut short on the way would
  // show in the comparison below.
  Push("probe_pair", nlohmann::json::array({{{"id", "s1"}}, {{"rank", 5000000000LL}}}));
  // Pushed last, so that the wait for its static handler also covers the two events before it.
  Push("game_session", nlohmann::json::array({{{"id", "s2"}}}));
  ASSERT_TRUE(WaitFor([&] { return !Probe::staticCalls.empty(); }));

  // Still one entry after two Register calls. A second subscription would have added the message
  // twice.
  ASSERT_EQ(probe->userInfos.size(), 1u);
  EXPECT_EQ(derived->userInfos.size(), 1u);
  EXPECT_EQ(probe->userInfos[0].userId, "u1");
  EXPECT_FALSE(probe->userInfos[0].userInfo.has_value());  // missing: the default
  EXPECT_EQ(probe->pairs, (std::vector<std::pair<std::string, int64_t>>{{"s1", 5000000000LL}}));
  EXPECT_EQ(Probe::staticCalls, (std::vector<std::string>{"s2", "s2"}));  // once for each registered object
  EXPECT_EQ(probe->returning, 0);
  EXPECT_EQ(probe->takingTwo, 0);
  EXPECT_EQ(probe->takingText, 0);
}

TEST_F(SocketConnectionTest, ConnectionEventsReachTheirHandlerUntilUnRegistered) {
  Open();
  EXPECT_EQ(probe->connectionEvents, std::vector<ConnectionEvents>{ConnectionEvents::Connected});

  // The server drops the link and refuses the next handshake once.
  connection->SocketManager()->Emit("debug_refuse_next", nlohmann::json::array({{{"count", 1}}}));
  // The expected course is connected, dropped, refused once, connected again, which makes four
  // events. Waiting for the count as well as IsConnected() keeps the old link from ending the wait
  // early.
  ASSERT_TRUE(WaitFor([&] { return probe->connectionEvents.size() >= 4 && connection->IsConnected(); }))
      << testing::PrintToString(probe->connectionEvents);
  EXPECT_EQ(probe->connectionEvents, (std::vector<ConnectionEvents>{ConnectionEvents::Connected,
                                                                    ConnectionEvents::Disconnected,
                                                                    ConnectionEvents::Error,
                                                                    ConnectionEvents::Connected}));

  connection->UnRegister(probe);
  EXPECT_TRUE(connection->callbacks.empty());
  const std::string before = connection->SocketManager()->Id();
  connection->SocketManager()->Emit("debug_drop");
  // IsConnected() alone could still be true for the old link. A changed id proves that the drop
  // and the reconnect have both happened, so the count of 4 below means the probe really heard
  // neither.
  ASSERT_TRUE(WaitFor([&] { return connection->IsConnected() && connection->SocketManager()->Id() != before; }));
  EXPECT_EQ(probe->connectionEvents.size(), 4u);
}

TEST_F(SocketConnectionTest, SendNeedsAClientAndAnEventName) {
  CSGameSession session;
  connection->Send(&session);  // before the first frame: no client, dropped
  // The cast gives the null pointer a message type, so that the call picks an overload. A null
  // message sends nothing.
  connection->Send(static_cast<const CSGameSession*>(nullptr));
  Open();
  // A plain map has no event name of its own, so it is logged and not sent. The same map goes out
  // below once a name is given.
  connection->Send(std::map<std::string, std::string>{{"a", "b"}});
  EXPECT_TRUE(h.log().Contains("Emit unknown event: std::map<"));
  connection->Send("probe_map", std::map<std::string, std::string>{{"a", "b"}});
  const auto sent = WaitForReceived("probe_map", 1);
  EXPECT_EQ(sent[0], engine::json::Parse(R"({"a":"b"})"));
  // Read after probe_map has arrived: the session sent before the first frame was dropped for
  // good, not kept until the connection opened.
  EXPECT_TRUE(Received("game_session").empty());
}
