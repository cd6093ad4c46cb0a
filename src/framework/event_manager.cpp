/*
 * Delivers events by name to handlers registered on objects. AddEvent and RemoveEvent edit a list
 * of target and method pairs per name, and PushEvent invokes a snapshot of that list in
 * registration order. Init fills a separate catalogue of names and classes from the declarations;
 * a push never consults it, so registering and pushing also work for undeclared names. Both maps
 * are process-local state.
 */
#include "framework/event_manager.hpp"

#include <algorithm>
#include <array>

#include "framework/type_name.hpp"
#include "platform/core/process_state.hpp"

namespace TarvelCommon {

// A target appears at most once per name, whatever the method, which is why Remove can stop at its
// first match.
bool EventHandlerMap::Add(engine::Ref<engine::Object> target, const EventHandlerMethod* method) {
  if (Contains(target)) return false;
  entries_.push_back({target, method});
  return true;
}

bool EventHandlerMap::Remove(engine::Ref<engine::Object> target) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->target == target) {
      entries_.erase(it);
      return true;
    }
  return false;
}

bool EventHandlerMap::Contains(engine::Ref<engine::Object> target) const {
  for (const Entry& e : entries_)
    if (e.target == target) return true;
  return false;
}

EventManager::EventMap& EventManager::MutableEventMap() {
  static engine::ProcessLocal<EventMap> map{};
  return map;
}

EventManager::AllEventDic& EventManager::MutableAllEventDic() {
  static engine::ProcessLocal<AllEventDic> dic{};
  return dic;
}

const EventManager::EventMap& EventManager::eventMap() { return MutableEventMap(); }
const EventManager::AllEventDic& EventManager::allEventDic() { return MutableAllEventDic(); }

// Needs an empty catalogue: a second call on the same map throws at the first declared name, which
// is already there.
void EventManager::Init() {
  EventMap& map = MutableEventMap();
  for (const auto& declared : EventDeclarations::All()) {
    auto [it, added] = map.try_emplace(std::string(declared.attribute.messageName), declared.eventClass);
    if (!added)
      throw EventError("event name \"" + it->first + "\" is declared by two event classes (the second is " +
                       declared.className + ")");
  }
}

void EventManager::AddEvent(std::string_view eventName, engine::Object* parent, const EventHandlerMethod* methodInfo) {
  AllEventDic& dic = MutableAllEventDic();
  auto it = dic.find(eventName);
  if (it == dic.end()) it = dic.try_emplace(std::string(eventName)).first;
  if (!it->second.Add(engine::Ref<engine::Object>(parent), methodInfo))
    throw EventError("the object already handles \"" + std::string(eventName) + "\"; the handler " +
                     std::string(methodInfo ? methodInfo->name : "?") + " is refused");
}

void EventManager::RemoveEvent(std::string_view eventName, engine::Object* parent) {
  AllEventDic& dic = MutableAllEventDic();
  // The name keeps its entry even when its list becomes empty; PushEvent treats that like an
  // unknown name and returns.
  if (auto it = dic.find(eventName); it != dic.end()) it->second.Remove(engine::Ref<engine::Object>(parent));
}

void EventManager::PushEvent(BaseEvent& baseEvent) {
  const std::optional<std::string_view> name = baseEvent.messageNameView();
  if (!name) throw EventError("an event of class " + FullTypeName(typeid(baseEvent)) + " has no name");
  // The argument is stored as a BaseEvent pointer, whatever the derived class. Handlers share the
  // caller's object, so a change made by one is seen by the next and by the caller. The name may
  // view text inside the event, but it is used only for the lookup, before any handler can change
  // it.
  const std::array<std::any, 1> datas{&baseEvent};
  PushEvent(*name, datas);
}

void EventManager::PushEvent(std::string_view eventName, std::span<const std::any> datas) {
  const AllEventDic& dic = MutableAllEventDic();
  auto it = dic.find(eventName);
  if (it == dic.end() || it->second.empty()) return;
  // Handlers may register and remove while they run; the push goes on with
  // the list as it was when it began (a name has a handler or two: the copy
  // stays on the stack unless there are many).
  const std::vector<EventHandlerMap::Entry>& entries = it->second.entries();
  constexpr size_t kOnStack = 8;
  auto call = [&datas](std::span<const EventHandlerMap::Entry> snapshot) {
    for (const auto& entry : snapshot)
      if (engine::Object* target = entry.target.Get()) entry.method->Invoke(*target, datas);
  };
  if (entries.size() <= kOnStack) {
    std::array<EventHandlerMap::Entry, kOnStack> copy;
    std::copy(entries.begin(), entries.end(), copy.begin());
    // The span ends at the real count: with 3 handlers the 5 unused slots of the array are never
    // visited. From 9 handlers on, the vector copy below is used.
    call(std::span(copy.data(), entries.size()));
  } else {
    const std::vector<EventHandlerMap::Entry> copy = entries;
    call(copy);
  }
}

namespace detail {

void ThrowArgumentMismatch(std::string_view method, std::string_view why) {
  throw EventError("handler " + std::string(method) + " cannot take the pushed arguments: " + std::string(why));
}

void ThrowTargetMismatch(std::string_view method) {
  throw EventError("handler " + std::string(method) + " was registered on an object of another class");
}

}  // namespace detail

}  // namespace TarvelCommon
