// The base of scene components that handle events, and the table of handler
// declarations.
//
// A handler class declares each handler operation with one line next to the
// class:
//
//   class GameController : public TarvelCommon::EventMonoBehaviour {
//    public:
//     void Awake() override;              // calls EventMonoBehaviour::Awake() first
//     void EventUpdateCoin(UpdateCoinEvent& e);
//   };
//   TARVEL_EVENT_HANDLER(GameController, EventUpdateCoin, "UPDATE_COIN", true);
//
// An operation may carry several declarations (one line each); it then
// handles each name. When an object is created it registers every handler of
// its own class and of its base classes, in the order they were declared;
// when it is destroyed it removes itself again. Handlers are plain member
// functions: a derived class that wants another behaviour declares a handler
// of its own.
#pragma once

#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "framework/base_event.hpp"
#include "framework/event_manager.hpp"
#include "platform/core/behaviour.hpp"

namespace TarvelCommon {

class EventMonoBehaviour;

class EventHandlerDeclarations {
 public:
  struct Entry {
    const char* className;
    // Whether an object is of the declaring class (or derives from it).
    bool (*isInstance)(const EventMonoBehaviour& object);
    EventAttribute attribute;
    const EventHandlerMethod* method;
  };

  static bool Declare(Entry entry);
  // The declarations that apply to objects of the same class as `object`:
  // those of its class and of its bases, in declaration order. Looked up
  // once per class.
  static const std::vector<const Entry*>& For(const EventMonoBehaviour& object);
};

class EventMonoBehaviour : public engine::Behaviour {
 public:
  // Registers this object's handlers. A subclass with its own creation step
  // calls this first, so its handlers exist before its set-up runs.
  void Awake() override;
  void OnDestroy() override;

  void LoadEvents();
  void ClearEvents();
  void PushEvent(BaseEvent& baseEvent) { EventManager::PushEvent(baseEvent); }
  void PushEvent(BaseEvent&& baseEvent) { EventManager::PushEvent(baseEvent); }

  // The names this object registered under, each with the method last
  // registered for it. Not emptied by ClearEvents.
  const std::unordered_map<std::string, const EventHandlerMethod*>& eventDicInThis() const { return eventDicInThis_; }

 private:
  static const std::vector<const EventHandlerDeclarations::Entry*>& GetMethodsWithAttribute(
      const EventMonoBehaviour& object) {
    return EventHandlerDeclarations::For(object);
  }

  std::unordered_map<std::string, const EventHandlerMethod*> eventDicInThis_;
};

// `Class` is the class the declaration stands on (the method may be one it
// inherits): objects of that class and of classes derived from it register.
template <class Class, auto Method>
bool DeclareEventHandler(const char* className, const char* methodName, std::string_view messageName, bool log) {
  static_assert(std::is_base_of_v<EventMonoBehaviour, Class>, "a handler class derives from EventMonoBehaviour");
  static_assert(std::is_base_of_v<typename detail::HandlerTraits<Method>::Class, Class>,
                "the handler operation is a member of the handler class");
  return EventHandlerDeclarations::Declare(
      {className,
       [](const EventMonoBehaviour& object) { return dynamic_cast<const Class*>(&object) != nullptr; },
       EventAttribute(messageName, log), &HandlerMethodOf<Method>(methodName)});
}

}  // namespace TarvelCommon

// Declares `HandlerClass::Method` a handler of `messageName`. At namespace
// scope, in the namespace of the class, next to it.
#define TARVEL_EVENT_HANDLER(HandlerClass, Method, messageName, log)                                 \
  [[maybe_unused]] inline const bool TARVEL_EVENT_CONCAT(tarvelEventHandler_##HandlerClass##_##Method##_, \
                                                         __LINE__) =                                 \
      ::TarvelCommon::DeclareEventHandler<HandlerClass, &HandlerClass::Method>(#HandlerClass, #Method, messageName, log)
