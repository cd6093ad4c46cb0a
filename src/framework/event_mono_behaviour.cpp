/*
 * Gathers the handler declarations into one list and ties them to component lifetime. Awake looks
 * up the declarations that fit the object's dynamic class, registers each with EventManager and
 * notes its name; OnDestroy removes the object under the noted names. The lookup is worked out on
 * the first object of a class and cached until another declaration arrives.
 */
#include "framework/event_mono_behaviour.hpp"

#include <typeindex>

namespace TarvelCommon {

namespace {
// A function-local static, because declarations run from initialisers of namespace-scope
// variables, possibly before this file's own would be ready.
std::vector<EventHandlerDeclarations::Entry>& Entries() {
  static std::vector<EventHandlerDeclarations::Entry> entries;
  return entries;
}
std::unordered_map<std::type_index, std::vector<const EventHandlerDeclarations::Entry*>>& ByClass() {
  static std::unordered_map<std::type_index, std::vector<const EventHandlerDeclarations::Entry*>> byClass;
  return byClass;
}
}  // namespace

bool EventHandlerDeclarations::Declare(Entry entry) {
  entry.attribute.messageName = EventDeclarations::KeepName(entry.attribute.messageName);
  Entries().push_back(entry);
  ByClass().clear();  // entries moved, and a class may have gained a handler
  return true;
}

const std::vector<const EventHandlerDeclarations::Entry*>& EventHandlerDeclarations::For(
    const EventMonoBehaviour& object) {
  auto& byClass = ByClass();
  auto [it, added] = byClass.try_emplace(std::type_index(typeid(object)));
  // A class without handlers keeps its empty list, so it is not scanned again either.
  if (added)
    for (const Entry& entry : Entries())
      if (entry.isInstance(object)) it->second.push_back(&entry);
  return it->second;
}

void EventMonoBehaviour::Awake() { LoadEvents(); }

void EventMonoBehaviour::OnDestroy() { ClearEvents(); }

void EventMonoBehaviour::LoadEvents() {
  for (const auto* declared : GetMethodsWithAttribute(*this)) {
    const std::string_view name = declared->attribute.messageName;
    EventManager::AddEvent(name, this, declared->method);
    // Noted only after AddEvent returns: if a later name throws as already handled, ClearEvents
    // can still remove the earlier ones.
    eventDicInThis_.insert_or_assign(std::string(name), declared->method);
  }
}

void EventMonoBehaviour::ClearEvents() {
  for (const auto& [name, method] : eventDicInThis_) EventManager::RemoveEvent(name, this);
}

}  // namespace TarvelCommon
