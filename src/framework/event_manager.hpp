// The process-wide event bus: handlers bound to event names, per object.
//
// The registry maps an event name to the objects that handle it, each with
// the one method to call; the key is (name, object identity), so an object
// has at most one handler per name. A push calls the handlers of the name in
// registration order on a copy of that list taken when the push begins:
// registrations and removals made by the handlers (or by objects created or
// destroyed meanwhile) count from the next push. An error raised by a handler
// ends the push there and reaches the pusher. Main thread only; nothing here
// is locked.
#pragma once

#include <any>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/base_event.hpp"
#include "platform/core/object.hpp"

namespace TarvelCommon {

// A refused registration, a nameless event, a handler called with arguments
// it does not take, a duplicate name in the catalogue.
class EventError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A handler operation bound to its class: `invoke` calls it on an object of
// that class with the pushed arguments, or raises EventError when the object
// or the arguments do not fit.
struct EventHandlerMethod {
  std::string_view name;
  void (*invoke)(const EventHandlerMethod& self, engine::Object& target, std::span<const std::any> datas);

  void Invoke(engine::Object& target, std::span<const std::any> datas) const { invoke(*this, target, datas); }
};

// One name's handlers: (object, method) in registration order.
class EventHandlerMap {
 public:
  struct Entry {
    engine::Ref<engine::Object> target;
    const EventHandlerMethod* method;
  };

  // False (and nothing changes) when `target` already has an entry.
  bool Add(engine::Ref<engine::Object> target, const EventHandlerMethod* method);
  bool Remove(engine::Ref<engine::Object> target);
  bool Contains(engine::Ref<engine::Object> target) const;
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

class EventManager {
 public:
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using EventMap = std::unordered_map<std::string, std::type_index, NameHash, std::equal_to<>>;
  using AllEventDic = std::unordered_map<std::string, EventHandlerMap, NameHash, std::equal_to<>>;

  // The catalogue of declared event classes by name. Nothing dispatches
  // through it; a name declared by two classes makes Init fail.
  static const EventMap& eventMap();
  // The registry. A name's map stays once made, even when it empties.
  static const AllEventDic& allEventDic();

  // Fills the catalogue; once, at start-up. Registration and dispatch do not
  // need it.
  static void Init();

  // Throws EventError when `parent` already handles `eventName`.
  static void AddEvent(std::string_view eventName, engine::Object* parent, const EventHandlerMethod* methodInfo);
  static void RemoveEvent(std::string_view eventName, engine::Object* parent);

  // Calls every handler of the event's name with this very object. A
  // nameless event raises EventError and calls nothing.
  static void PushEvent(BaseEvent& baseEvent);
  static void PushEvent(BaseEvent&& baseEvent) { PushEvent(static_cast<BaseEvent&>(baseEvent)); }
  // The general form: every handler of `eventName` with `datas` as its
  // arguments. A name nobody handles does nothing.
  static void PushEvent(std::string_view eventName, std::span<const std::any> datas);

 private:
  static EventMap& MutableEventMap();
  static AllEventDic& MutableAllEventDic();
};

namespace detail {

template <auto Method>
struct HandlerTraits;
template <class C, class E, void (C::*Method)(E&)>
struct HandlerTraits<Method> {
  using Class = C;
  using Event = std::remove_const_t<E>;
};

[[noreturn]] void ThrowArgumentMismatch(std::string_view method, std::string_view why);
[[noreturn]] void ThrowTargetMismatch(std::string_view method);

// dynamic_cast<To*>(from), without the walk of the class tree when `from`
// is an object of exactly To (a handler's own class, its own event class).
template <class To, class From>
To* DownCast(From* from) {
  if constexpr (requires { static_cast<To*>(from); }) {
    if (from && typeid(*from) == typeid(To)) return static_cast<To*>(from);
  }
  return dynamic_cast<To*>(from);
}

template <auto Method>
void InvokeHandler(const EventHandlerMethod& self, engine::Object& target, std::span<const std::any> datas) {
  const std::string_view methodName = self.name;
  using Traits = HandlerTraits<Method>;
  if (datas.size() != 1) ThrowArgumentMismatch(methodName, "it takes one argument");
  auto* const* pushed = std::any_cast<BaseEvent*>(&datas[0]);
  auto* event = pushed ? DownCast<typename Traits::Event>(*pushed) : nullptr;
  if (!event) ThrowArgumentMismatch(methodName, "the argument is not of its event class");
  auto* object = DownCast<typename Traits::Class>(&target);
  if (!object) ThrowTargetMismatch(methodName);
  (object->*Method)(*event);
}

}  // namespace detail

// The bound form of `Method` (a member `void (C::*)(E&)`, E an event class).
template <auto Method>
const EventHandlerMethod& HandlerMethodOf(std::string_view methodName) {
  static_assert(std::is_base_of_v<BaseEvent, typename detail::HandlerTraits<Method>::Event>,
                "a handler takes its event class (or a base of it) by reference");
  static const EventHandlerMethod method{methodName, &detail::InvokeHandler<Method>};
  return method;
}

}  // namespace TarvelCommon
