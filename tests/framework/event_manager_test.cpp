/*
 * Tests how events are named, registered and pushed through EventManager. Macros give an event
 * class its name and log flag and tie a handler class's operation to a name; adding such a
 * component to a game object registers its operations. A push finds the operations under the name
 * and calls them in the order they were registered, passing the event on. Ping handlers write
 * their tag into one global list, so a test can read who was called and in which order. The
 * fixture empties that list before each test, and a destroyed object has left the manager's maps
 * once a frame has run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/event_manager.hpp"
#include "framework/event_mono_behaviour.hpp"
#include "harness.hpp"

using namespace TarvelCommon;
using engine::GameObject;

namespace {

class PingEvent : public BaseEvent {
 public:
  int value = 0;
};
// The last argument is what log() returns for an object of exactly this class; the name is what a
// push of the object goes by.
TARVEL_EVENT(PingEvent, "TEST_PING", true);

class QuietEvent : public BaseEvent {};
TARVEL_EVENT(QuietEvent, "TEST_QUIET", false);

// Enough declared classes to ask for more names than are kept at hand.
class FirstEvent : public BaseEvent {};
TARVEL_EVENT(FirstEvent, "TEST_FIRST", false);
class SecondEvent : public BaseEvent {};
TARVEL_EVENT(SecondEvent, "TEST_SECOND", true);
class ThirdEvent : public BaseEvent {};
TARVEL_EVENT(ThirdEvent, "TEST_THIRD", false);
class FourthEvent : public BaseEvent {};
TARVEL_EVENT(FourthEvent, "TEST_FOURTH", true);

// Derives from a declared event but declares nothing itself.
class UndeclaredPingEvent : public PingEvent {};

// Tags in call order, shared by all ping handlers. It outlives the fixture, so it has to be
// cleared between tests.
std::vector<std::string> g_calls;

class PingHandler : public EventMonoBehaviour {
 public:
  std::string tag = "h";
  std::function<void(PingEvent&)> onPing;
  // Addresses only, not owned. After a push of a temporary such as PingEvent{} they point to an
  // event that is gone, so compare them but don't read through them.
  std::vector<const PingEvent*> seen;

  void EventPing(PingEvent& e) {
    // The tag is noted before onPing runs, so a handler that throws or changes the registrations
    // still shows up in the list.
    g_calls.push_back(tag);
    seen.push_back(&e);
    if (onPing) onPing(e);
  }
};
TARVEL_EVENT_HANDLER(PingHandler, EventPing, "TEST_PING", true);

// Inherits the ping handler and adds one of its own.
class PingAndQuietHandler : public PingHandler {
 public:
  int quiet = 0;
  void EventQuiet(QuietEvent&) { ++quiet; }
};
TARVEL_EVENT_HANDLER(PingAndQuietHandler, EventQuiet, "TEST_QUIET", false);

// One operation declared twice under the same name: the second is refused.
class DoubleDeclaredHandler : public EventMonoBehaviour {
 public:
  int calls = 0;
  void EventTwice(QuietEvent&) { ++calls; }
};
TARVEL_EVENT_HANDLER(DoubleDeclaredHandler, EventTwice, "TEST_TWICE", false);
TARVEL_EVENT_HANDLER(DoubleDeclaredHandler, EventTwice, "TEST_TWICE", false);

// A base with an undeclared operation, and a class that declares the
// operation it inherits: only objects of the declaring class handle it.
class QuietBase : public EventMonoBehaviour {
 public:
  int calls = 0;
  void EventQuiet(QuietEvent&) { ++calls; }
};
class QuietListener : public QuietBase {};
TARVEL_EVENT_HANDLER(QuietListener, EventQuiet, "TEST_QUIET", false);

class EventBus : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }

  // AddComponent already registers the handler, so the order of these calls is the order of later
  // pushes. The tag can be set afterwards because it is only read when an event arrives. The game
  // object takes the same name, which lets a test find it again with GameObject::Find.
  PingHandler* MakeHandler(const std::string& tag) {
    auto* handler = GameObject::Create(tag)->AddComponent<PingHandler>();
    handler->tag = tag;
    return handler;
  }

  testsupport::Harness h;
};

}  // namespace

TEST_F(EventBus, AnEventObjectCarriesTheDeclarationOfItsOwnClassOnly) {
  PingEvent ping;
  ASSERT_TRUE(ping.messageName().has_value());
  EXPECT_EQ(*ping.messageName(), "TEST_PING");
  EXPECT_TRUE(ping.log());
  EXPECT_FALSE(QuietEvent().log());

  // The base class is declared as TEST_PING with logging on, yet neither value is inherited: the
  // lookup goes by the object's own class.
  UndeclaredPingEvent undeclared;
  EXPECT_FALSE(undeclared.messageName().has_value());
  EXPECT_FALSE(undeclared.log());
}

TEST_F(EventBus, EveryEventObjectFindsTheDeclarationOfItsOwnClassInAnyOrder) {
  struct Case {
    // A factory rather than an object, so that each step asks a fresh event that has not looked up
    // its name before.
    std::function<std::unique_ptr<BaseEvent>()> make;
    std::optional<std::string> name;
    bool log;
  };
  const std::vector<Case> cases = {
      {[] { return std::make_unique<FirstEvent>(); }, "TEST_FIRST", false},
      {[] { return std::make_unique<PingEvent>(); }, "TEST_PING", true},
      {[] { return std::make_unique<UndeclaredPingEvent>(); }, std::nullopt, false},
      {[] { return std::make_unique<SecondEvent>(); }, "TEST_SECOND", true},
      {[] { return std::make_unique<ThirdEvent>(); }, "TEST_THIRD", false},
      {[] { return std::make_unique<QuietEvent>(); }, "TEST_QUIET", false},
      {[] { return std::make_unique<FourthEvent>(); }, "TEST_FOURTH", true},
  };
  // Forwards, backwards and by strides, each object asked once.
  for (size_t stride : {1, 6, 2, 3, 5}) {
    // Seven cases is a prime number, so each stride visits every case once before k runs out.
    // Stride 6 goes backwards (0, 6, 5, 4, 3, 2, 1) and stride 3 gives 0, 3, 6, 2, 5, 1, 4.
    for (size_t k = 0, i = 0; k < cases.size(); ++k, i = (i + stride) % cases.size()) {
      std::unique_ptr<BaseEvent> event = cases[i].make();
      // The view is asked both before and after messageName(), since the answer must not depend on
      // which of the two is called first.
      EXPECT_EQ(event->messageNameView(), cases[i].name) << "case " << i << ", stride " << stride << ", unread";
      EXPECT_EQ(event->messageName(), cases[i].name) << "case " << i << ", stride " << stride;
      EXPECT_EQ(event->messageNameView(), cases[i].name) << "case " << i << ", stride " << stride << ", read";
      EXPECT_EQ(event->log(), cases[i].log) << "case " << i << ", stride " << stride;
    }
  }
}

TEST_F(EventBus, APushCallsTheRegisteredHandlerOnceWithThePushedObject) {
  PingHandler* handler = MakeHandler("a");
  PingEvent ping;
  EventManager::PushEvent(ping);
  ASSERT_EQ(handler->seen.size(), 1u);
  // Same address: the handler gets the pusher's own object, not a copy, so what it changes there
  // is visible to the pusher.
  EXPECT_EQ(handler->seen[0], &ping);
}

TEST_F(EventBus, APushOfANameNobodyHandlesDoesNothing) {
  EXPECT_NO_THROW(EventManager::PushEvent("TEST_NOBODY_EVER", {}));
  // Looking up an unknown name must not add an empty entry for it.
  EXPECT_EQ(EventManager::allEventDic().count("TEST_NOBODY_EVER"), 0u);
}

TEST_F(EventBus, ADestroyedObjectIsNoLongerCalledAndTheNamesMapStays) {
  PingHandler* handler = MakeHandler("a");
  GameObject::Destroy(handler->gameObject);
  h.Frames(1);
  EventManager::PushEvent(PingEvent{});
  EXPECT_TRUE(g_calls.empty());
  // Unlike a name never handled, one that had a handler keeps its entry, now with an empty list.
  ASSERT_EQ(EventManager::allEventDic().count("TEST_PING"), 1u);
  EXPECT_TRUE(EventManager::allEventDic().at("TEST_PING").empty());
}

TEST_F(EventBus, AThrowingHandlerStopsThePushAndTheErrorReachesThePusher) {
  MakeHandler("first");
  MakeHandler("second")->onPing = [](PingEvent&) { throw std::runtime_error("handler failed"); };
  MakeHandler("third");
  EXPECT_THROW(EventManager::PushEvent(PingEvent{}), std::runtime_error);
  // "second" is listed because it notes its tag before throwing; "third" is never reached. The
  // failed push removes no registration, so all three remain.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(EventManager::allEventDic().at("TEST_PING").size(), 3u);
}

TEST_F(EventBus, AHandlerDestroyedDuringAPushIsStillCalledInThatPushButNotTheNext) {
  PingHandler* first = MakeHandler("first");
  PingHandler* second = MakeHandler("second");
  first->onPing = [second](PingEvent&) { GameObject::Destroy(second->gameObject); };
  EventManager::PushEvent(PingEvent{});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));

  // Without this the next push would destroy the second object again, through a pointer to
  // something already gone.
  first->onPing = nullptr;
  h.Frames(1);
  g_calls.clear();
  EventManager::PushEvent(PingEvent{});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first"}));
}

// Few handlers or many: a push calls those there were when it began, even
// when the first one removes all the others and adds a new one.
TEST_F(EventBus, APushCallsTheHandlersOfItsStartWhateverTheFirstOneChanges) {
  for (int count : {2, 8, 9, 20}) {
    g_calls.clear();
    std::vector<PingHandler*> handlers;
    for (int i = 0; i < count; ++i) handlers.push_back(MakeHandler(std::to_string(i)));
    handlers[0]->onPing = [this, &handlers](PingEvent&) {
      // Starts at 1 so that handler 0 stays registered. With two handlers, the first push still
      // gives 0, 1 and the second gives 0, late.
      for (size_t i = 1; i < handlers.size(); ++i) handlers[i]->ClearEvents();
      MakeHandler("late");
      handlers[0]->onPing = nullptr;
    };
    EventManager::PushEvent(PingEvent{});
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) expected.push_back(std::to_string(i));
    EXPECT_EQ(g_calls, expected) << count << " handlers";
    g_calls.clear();
    EventManager::PushEvent(PingEvent{});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"0", "late"})) << count << " handlers";

    // Handlers left over from this round would be called in the next one too and spoil its
    // expected list.
    for (PingHandler* handler : handlers) GameObject::Destroy(handler->gameObject);
    GameObject::Destroy(GameObject::Find("late"));
    h.Frames(1);
  }
}

TEST_F(EventBus, AHandlerCreatedDuringAPushIsCalledFromTheNextPush) {
  PingHandler* first = MakeHandler("first");
  first->onPing = [this, first](PingEvent&) {
    MakeHandler("late");
    first->onPing = nullptr;
  };
  EventManager::PushEvent(PingEvent{});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first"}));
  g_calls.clear();
  EventManager::PushEvent(PingEvent{});
  // The new handler was added to the end of the list, so it comes after the one that created it.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "late"}));
}

TEST_F(EventBus, ASecondRegistrationOfOneObjectUnderOneNameIsRefusedAndTheFirstStays) {
  auto* handler = GameObject::Create("twice")->AddComponent<DoubleDeclaredHandler>();
  EXPECT_TRUE(h.log().Contains("TEST_TWICE"));  // the creation step's error, logged by the runtime
  EXPECT_EQ(EventManager::allEventDic().at("TEST_TWICE").size(), 1u);

  // Hands the manager the very entry the object already holds, so only the repeated pair of object
  // and name can be the reason for the refusal.
  EXPECT_THROW(EventManager::AddEvent("TEST_TWICE", handler, handler->eventDicInThis().at("TEST_TWICE")),
               EventError);
  QuietEvent quiet;
  EventManager::PushEvent(quiet);  // another name: not called
  // std::any keeps the exact type it is given, so the cast makes it hold a BaseEvent* and not a
  // QuietEvent*. A count of 1 afterwards shows that the operation was registered once, not twice.
  EventManager::PushEvent("TEST_TWICE", std::vector<std::any>{static_cast<BaseEvent*>(&quiet)});
  EXPECT_EQ(handler->calls, 1);
}

TEST_F(EventBus, ANamelessEventIsRefusedAndCallsNoHandler) {
  MakeHandler("a");
  UndeclaredPingEvent undeclared;
  EXPECT_THROW(EventManager::PushEvent(undeclared), EventError);
  EXPECT_TRUE(g_calls.empty());

  // With a name set on the object the push goes through, and the handler accepts it because the
  // class derives from PingEvent.
  undeclared.SetMessageName("TEST_PING");  // the name is a writable property
  EventManager::PushEvent(undeclared);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));

  PingEvent renamed;
  renamed.SetMessageName("TEST_NOBODY_EVER");
  EventManager::PushEvent(renamed);  // goes by its new name, which nobody handles
  // Clearing the name does not bring back the declared TEST_PING: the object is now as nameless as
  // an undeclared one.
  renamed.SetMessageName(std::nullopt);
  EXPECT_THROW(EventManager::PushEvent(renamed), EventError);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a"}));
}

TEST_F(EventBus, ArgumentsAHandlerDoesNotTakeFailThePush) {
  MakeHandler("a");
  QuietEvent wrongClass;
  // In turn: no argument, an event of another class, something that is no event pointer, and one
  // argument too many. Each must be refused before the handler's body runs, which the empty call
  // list confirms.
  const std::vector<std::vector<std::any>> mismatches = {
      {},
      {static_cast<BaseEvent*>(&wrongClass)},
      {std::string("not an event")},
      {static_cast<BaseEvent*>(&wrongClass), static_cast<BaseEvent*>(&wrongClass)},
  };
  for (const auto& datas : mismatches) EXPECT_THROW(EventManager::PushEvent("TEST_PING", datas), EventError);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventBus, AnObjectRegistersTheHandlersOfItsBaseClassesTooAndRemovesThemAllOnDestruction) {
  auto* both = GameObject::Create("both")->AddComponent<PingAndQuietHandler>();
  both->tag = "both";
  EventManager::PushEvent(PingEvent{});
  EventManager::PushEvent(QuietEvent{});
  EXPECT_EQ(g_calls, (std::vector<std::string>{"both"}));
  EXPECT_EQ(both->quiet, 1);
  // One entry for the inherited TEST_PING and one for the class's own TEST_QUIET.
  EXPECT_EQ(both->eventDicInThis().size(), 2u);

  both->ClearEvents();
  EventManager::PushEvent(PingEvent{});
  EventManager::PushEvent(QuietEvent{});
  // Still the single ping from before the removal.
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(both->eventDicInThis().size(), 2u);  // kept: the removal is by these names
}

TEST_F(EventBus, InitCataloguesTheDeclaredEventClassesByName) {
  // Needs a catalogue without these names, so nothing may have run Init on it before this test
  // does.
  EventManager::Init();
  EXPECT_EQ(EventManager::eventMap().at("TEST_PING"), std::type_index(typeid(PingEvent)));
  EXPECT_EQ(EventManager::eventMap().at("TEST_QUIET"), std::type_index(typeid(QuietEvent)));
  // A second run finds every name already there, as a duplicate declaration would.
  EXPECT_THROW(EventManager::Init(), EventError);
}

TEST_F(EventBus, AnInheritedOperationHandlesOnlyForTheClassThatDeclaresIt) {
  auto* base = GameObject::Create("base")->AddComponent<QuietBase>();
  auto* listener = GameObject::Create("listener")->AddComponent<QuietListener>();
  EventManager::PushEvent(QuietEvent{});
  // Both objects have the same operation and see the same push, but QuietBase declares no handler
  // and so was never registered.
  EXPECT_EQ(base->calls, 0);
  EXPECT_EQ(listener->calls, 1);
}
