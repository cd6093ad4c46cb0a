/*
 * Keeps a process-wide table of event declarations and lets event objects find their own entry in
 * it. Declare appends to the table and indexes the first entry of each class; FirstOf reads that
 * index by exact dynamic type. A BaseEvent copies the name and log flag from its entry once, at
 * the first call that needs them, and afterwards uses its own copy.
 */
#include "framework/base_event.hpp"

#include <array>
#include <deque>
#include <unordered_map>

namespace TarvelCommon {

namespace {
// A function-local static is built at first use, so declarations run by initializers of other
// units before main() find the table ready.
std::vector<EventDeclarations::Entry>& Entries() {
  static std::vector<EventDeclarations::Entry> entries;
  return entries;
}
std::unordered_map<std::type_index, size_t>& FirstByClass() {
  static std::unordered_map<std::type_index, size_t> first;
  return first;
}
}  // namespace

std::string_view EventDeclarations::KeepName(std::string_view name) {
  static std::deque<std::string> names;  // a deque never moves what it holds
  return names.emplace_back(name);
}

bool EventDeclarations::Declare(const std::type_info& eventClass, const char* className, EventAttribute attribute) {
  attribute.messageName = KeepName(attribute.messageName);
  Entries().push_back({std::type_index(eventClass), className, attribute});
  // An index stays valid when the vector grows, where a pointer would not. A class declared at
  // positions 2 and 5 keeps 2.
  FirstByClass().try_emplace(std::type_index(eventClass), Entries().size() - 1);
  return true;
}

const std::vector<EventDeclarations::Entry>& EventDeclarations::All() { return Entries(); }

const EventDeclarations::Entry* EventDeclarations::FirstOf(const std::type_info& eventClass) {
  // Every event object asks this once; hashing its class's name is most of
  // the cost, so the classes found last are kept by address (a class found
  // stays found: declarations are only ever added, and the first one wins).
  struct Found {
    const std::type_info* eventClass = nullptr;
    size_t index = 0;
  };
  thread_local std::array<Found, 4> recent{};
  thread_local size_t nextSlot = 0;
  for (const Found& f : recent)
    if (f.eventClass == &eventClass) return &Entries()[f.index];
  auto it = FirstByClass().find(std::type_index(eventClass));
  // A miss is not remembered, so a class declared later is still found.
  if (it == FirstByClass().end()) return nullptr;
  recent[nextSlot] = {&eventClass, it->second};
  nextSlot = (nextSlot + 1) % recent.size();
  return &Entries()[it->second];
}

void BaseEvent::ResolveDeclaration() const {
  if (resolved_) return;
  resolved_ = true;
  if (const auto* declared = EventDeclarations::FirstOf(typeid(*this))) {
    messageName_ = std::string(declared->attribute.messageName);
    log_ = declared->attribute.log;
  }
}

const std::optional<std::string>& BaseEvent::messageName() const {
  ResolveDeclaration();
  return messageName_;
}

bool BaseEvent::log() const {
  ResolveDeclaration();
  return log_;
}

std::optional<std::string_view> BaseEvent::messageNameView() const {
  if (resolved_) return messageName_ ? std::optional<std::string_view>(*messageName_) : std::nullopt;
  if (const auto* declared = EventDeclarations::FirstOf(typeid(*this))) return declared->attribute.messageName;
  return std::nullopt;
}

void BaseEvent::SetMessageName(std::optional<std::string> name) {
  // Resolving first matters: otherwise the next read would replace the name set here with the
  // declared one.
  ResolveDeclaration();
  messageName_ = std::move(name);
}

void BaseEvent::SetLog(bool value) {
  ResolveDeclaration();
  log_ = value;
}

}  // namespace TarvelCommon
