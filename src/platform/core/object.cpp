/*
 * Gives each Object a table slot while it lives. The constructor reuses a freed slot before
 * growing the table, and the destructor moves the generation on so that older refs stop resolving.
 */
#include "platform/core/object.hpp"

namespace engine {

std::vector<ObjectTable::Entry>& ObjectTable::Entries() {
  static auto* entries = new std::vector<Entry>;
  return *entries;
}

std::vector<uint32_t>& ObjectTable::FreeSlots() {
  static auto* free = new std::vector<uint32_t>;
  return *free;
}

uint32_t ObjectTable::LiveCount() {
  return static_cast<uint32_t>(Entries().size() - FreeSlots().size());
}

Object::Object() {
  auto& entries = ObjectTable::Entries();
  auto& free = ObjectTable::FreeSlots();
  if (!free.empty()) {
    slot_ = free.back();
    free.pop_back();
  } else {
    slot_ = static_cast<uint32_t>(entries.size());
    entries.push_back({});
    // Growing may move the storage, so the pointer and size that Resolve reads must follow at
    // once.
    ObjectTable::data_ = entries.data();
    ObjectTable::size_ = static_cast<uint32_t>(entries.size());
  }
  entries[slot_].object = this;
  generation_ = entries[slot_].generation;
}

Object::~Object() {
  auto& e = ObjectTable::Entries()[slot_];
  e.object = nullptr;
  // A destroyed slot never validates again: the generation moves on.
  ++e.generation;
  // After wrapping, 0 is skipped because unset refs carry it.
  if (e.generation == 0) e.generation = 1;
  ObjectTable::FreeSlots().push_back(slot_);
}

}  // namespace engine
