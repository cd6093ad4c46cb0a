// Events of the bus (event_manager.hpp): the declaration that binds a name to
// an event class, and the base every event class derives from.
//
// An event class declares its name once, next to the class:
//
//   class UpdateCoinEvent : public TarvelCommon::BaseEvent {};
//   TARVEL_EVENT(UpdateCoinEvent, "UPDATE_COIN", true);
//
// The declarations are kept in a process-wide table filled before main()
// runs; EventManager::Init builds its catalogue from it. Only the object's own
// class counts: an event class derived from a declared one has no name until
// it declares its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace TarvelCommon {

struct EventAttribute {
  constexpr EventAttribute(std::string_view name, bool logged) : messageName(name), log(logged) {}

  std::string_view messageName;
  // Carried into every event object; nothing reads it.
  bool log = false;
};

class BaseEvent {
 public:
  BaseEvent() = default;
  BaseEvent(const BaseEvent&) = default;
  BaseEvent& operator=(const BaseEvent&) = default;
  virtual ~BaseEvent() = default;

  // From the first declaration on the object's own class; unset (and false)
  // when the class declares none.
  const std::optional<std::string>& messageName() const;
  bool log() const;
  void SetMessageName(std::optional<std::string> name);
  void SetLog(bool value);
  // messageName() without a copy of it: the declared name (kept for the
  // process) while the event's name has been neither read nor set.
  std::optional<std::string_view> messageNameView() const;

 private:
  // The most derived class is only known once construction is over, so the
  // declaration is looked up at the first read instead of in the constructor.
  void ResolveDeclaration() const;

  mutable bool resolved_ = false;
  mutable std::optional<std::string> messageName_;
  mutable bool log_ = false;
};

// The table of event declarations, in the order they were made.
class EventDeclarations {
 public:
  struct Entry {
    std::type_index eventClass;
    const char* className;
    EventAttribute attribute;
  };

  static bool Declare(const std::type_info& eventClass, const char* className, EventAttribute attribute);
  // A copy of `name` that lives as long as the process: the tables keep
  // names given as any text, not only as literals.
  static std::string_view KeepName(std::string_view name);
  static const std::vector<Entry>& All();
  // The first declaration on exactly this class, or null.
  static const Entry* FirstOf(const std::type_info& eventClass);
};

template <class E>
bool DeclareEvent(const char* className, std::string_view messageName, bool log) {
  static_assert(std::is_base_of_v<BaseEvent, E> && !std::is_same_v<E, BaseEvent>,
                "an event class derives from TarvelCommon::BaseEvent");
  return EventDeclarations::Declare(typeid(E), className, EventAttribute(messageName, log));
}

}  // namespace TarvelCommon

#define TARVEL_EVENT_CONCAT_INNER(a, b) a##b
#define TARVEL_EVENT_CONCAT(a, b) TARVEL_EVENT_CONCAT_INNER(a, b)

// Declares `EventClass` as the event `messageName`. At namespace scope, in the
// namespace of the class, next to it.
#define TARVEL_EVENT(EventClass, messageName, log)                                             \
  [[maybe_unused]] inline const bool TARVEL_EVENT_CONCAT(tarvelEventDeclared_##EventClass##_, \
                                                         __LINE__) =                          \
      ::TarvelCommon::DeclareEvent<EventClass>(#EventClass, messageName, log)
