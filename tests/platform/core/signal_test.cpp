/*
 * Pins down what Signal promises when its handlers change things while a raise is running: they
 * connect, disconnect, throw, raise again or destroy the owner. Tests connect to the signal
 * directly but raise it through Bell. Handlers mostly append to a list, so comparing that list
 * checks both who ran and in which order. A Connection keeps its handler connected only as long as
 * it lives and is not replaced, so the tests hold on to each one they need.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_capture.hpp"
#include "platform/core/log.hpp"
#include "platform/core/signal.hpp"

using namespace engine;
using testsupport::LogCapture;

namespace {

// An owner: the only one that may raise its signal.
class Bell {
 public:
  Signal<Bell, std::string> rung;
  void Ring(const std::string& who) { rung.Raise(who); }
  void Silence() { rung.DisconnectAll(); }
};

}  // namespace

TEST(Signal, HandlersRunInConnectionOrderAndOneConnectedDuringARaiseWaitsForTheNext) {
  Bell bell;
  std::vector<std::string> heard;
  Connection late;
  Connection a = bell.rung.Connect([&](const std::string& who) { heard.push_back("a:" + who); });
  Connection b = bell.rung.Connect([&](const std::string& who) {
    heard.push_back("b:" + who);
    // The guard makes this connect once, during ring 1. The new handler first hears ring 2, and
    // there it comes last.
    if (!late.Connected()) late = bell.rung.Connect([&](const std::string& w) { heard.push_back("late:" + w); });
  });
  Connection c = bell.rung.Connect([&](const std::string& who) { heard.push_back("c:" + who); });
  bell.Ring("1");
  bell.Ring("2");
  EXPECT_EQ(heard, (std::vector<std::string>{"a:1", "b:1", "c:1", "a:2", "b:2", "c:2", "late:2"}));
  EXPECT_EQ(bell.rung.HandlerCount(), 4u);
}

TEST(Signal, AHandlerDisconnectingItselfOrALaterOneDuringARaiseIsSafeAndTheLaterOneIsSkipped) {
  Bell bell;
  std::vector<std::string> heard;
  auto token = std::make_shared<std::string>("kept");
  std::weak_ptr<std::string> watch = token;
  Connection self, later;
  // The token is captured by value, so it lives exactly as long as the stored handler. The
  // connections are captured by reference because they are assigned only after Connect returns.
  self = bell.rung.Connect([&, token](const std::string&) {
    self.Disconnect();
    later.Disconnect();
    heard.push_back("self saw " + *token);  // its captures live until the raise ends
  });
  // Leaves the handler's capture as the token's only owner, so the weak pointer tells when the
  // handler itself is destroyed.
  token.reset();
  later = bell.rung.Connect([&](const std::string&) { heard.push_back("later"); });
  Connection last = bell.rung.Connect([&](const std::string&) {
    // Runs in the same raise, after the first handler has disconnected itself, and so sees whether
    // its captures were freed too early.
    heard.push_back(watch.expired() ? "self gone" : "self still held");
  });
  bell.Ring("x");
  EXPECT_EQ(heard, (std::vector<std::string>{"self saw kept", "self still held"}));
  EXPECT_TRUE(watch.expired());  // destroyed once the raise ended
  heard.clear();
  bell.Ring("y");
  EXPECT_EQ(heard, (std::vector<std::string>{"self gone"}));
  EXPECT_FALSE(self.Connected());
  EXPECT_EQ(bell.rung.HandlerCount(), 1u);
}

TEST(Signal, DroppingOrReplacingAConnectionDisconnectsAndTheOwnerCanDropEveryone) {
  Bell bell;
  int calls = 0;
  {
    Connection scoped = bell.rung.Connect([&](const std::string&) { ++calls; });
    bell.Ring("in scope");
  }
  bell.Ring("after scope");
  EXPECT_EQ(calls, 1);

  Connection held = bell.rung.Connect([&](const std::string&) { calls += 10; });
  Connection moved = std::move(held);
  // Reading the moved-from connection is deliberate: it must report that it no longer holds the
  // handler.
  EXPECT_FALSE(held.Connected());
  EXPECT_TRUE(moved.Connected());
  moved = bell.rung.Connect([&](const std::string&) { calls += 100; });  // the first one goes
  bell.Ring("replaced");
  // 1 from the scoped handler plus 100 from the new one; the handler adding 10 was disconnected by
  // the assignment before it ever ran.
  EXPECT_EQ(calls, 101);

  bell.rung.ConnectForLife([&](const std::string&) { calls += 1000; });
  // A null handler yields an unconnected Connection and adds nothing to the count, which covers
  // the replaced handler and the one connected for life.
  EXPECT_FALSE(bell.rung.Connect(nullptr).Connected());
  EXPECT_EQ(bell.rung.HandlerCount(), 2u);
  // Also drops the handler connected for life, which has no Connection here to end it.
  bell.Silence();
  bell.Ring("silenced");
  EXPECT_EQ(calls, 101);
  EXPECT_FALSE(moved.Connected());
}

TEST(Signal, AConnectionMayOutliveItsSignalAndAHandlerMayDestroyTheOwnerMidRaise) {
  Connection orphan;
  {
    Bell bell;
    orphan = bell.rung.Connect([](const std::string&) {});
  }
  EXPECT_FALSE(orphan.Connected());
  orphan.Disconnect();  // nothing left to disconnect

  auto bell = std::make_unique<Bell>();
  std::vector<std::string> heard;
  // Each handler owns the connection to its own signal, as a one-shot
  // subscriber does; destroying the bell destroys them mid-raise.
  auto first = std::make_shared<Connection>();
  *first = bell->rung.Connect([&, first](const std::string&) {
    heard.push_back("first");
    // Destroys the signal while its own Raise is still on the stack; the second handler must then
    // be skipped.
    bell.reset();
  });
  auto second = std::make_shared<Connection>();
  *second = bell->rung.Connect([&, second](const std::string&) { heard.push_back("second"); });
  std::weak_ptr<Connection> watch = first;
  // From here only the handlers' captures own the two connections, so an expired watch at the end
  // means the first handler was really freed.
  first.reset();
  second.reset();
  bell->Ring("once");
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
  EXPECT_TRUE(watch.expired());
}

TEST(Signal, AThrowingHandlerIsLoggedWholeAndTheRemainingHandlersStillRun) {
  Bell bell;
  LogCapture log;
  std::vector<std::string> heard;
  Connection a = bell.rung.Connect([&](const std::string&) { heard.push_back("a"); });
  Connection b = bell.rung.Connect([](const std::string& who) { throw std::invalid_argument("no " + who); });
  // An int is no std::exception and carries no message, so the log gets a fixed text instead of
  // type and message.
  Connection c = bell.rung.Connect([](const std::string&) { throw 42; });
  Connection d = bell.rung.Connect([&](const std::string&) { heard.push_back("d"); });
  EXPECT_NO_THROW(bell.Ring("visitors"));
  EXPECT_EQ(heard, (std::vector<std::string>{"a", "d"}));
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Exception);
  EXPECT_EQ(lines[0].text, "std::invalid_argument: no visitors");
  EXPECT_EQ(lines[1].level, LogLevel::Exception);
  EXPECT_EQ(lines[1].text, "unknown exception");
  EXPECT_TRUE(b.Connected());  // throwing does not disconnect
}

TEST(Signal, AHandlerMayRaiseAgainAndTheNestedRaiseSeesTheSameRules) {
  Bell bell;
  std::vector<std::string> heard;
  Connection dropped;
  Connection outer = bell.rung.Connect([&](const std::string& who) {
    heard.push_back("outer:" + who);
    // Only the first ring nests; without this test the handler would raise without end.
    if (who == "1") {
      dropped.Disconnect();
      bell.Ring("2");
    }
  });
  dropped = bell.rung.Connect([&](const std::string& who) { heard.push_back("dropped:" + who); });
  Connection tail = bell.rung.Connect([&](const std::string& who) { heard.push_back("tail:" + who); });
  bell.Ring("1");
  // The nested raise finishes, with tail:2, before the outer one goes on to tail:1. The dropped
  // handler is skipped in both, though it was connected when the outer raise began.
  EXPECT_EQ(heard, (std::vector<std::string>{"outer:1", "outer:2", "tail:2", "tail:1"}));
  EXPECT_EQ(bell.rung.HandlerCount(), 2u);
}
