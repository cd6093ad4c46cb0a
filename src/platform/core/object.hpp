// Object identity and weak references.
//
// Every scene object and component is an `Object` with a slot in a table of
// (pointer, generation). `Ref<T>` keeps a slot and the generation it saw; once
// the object is really destroyed (at the end of the frame in which it was
// marked) the slot's generation moves on and the ref resolves to null for
// ever, even if the slot is reused. Main thread only.
#pragma once

#include <cassert>

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  uint32_t slot() const { return slot_; }
  uint32_t generation() const { return generation_; }
  // Marked for destruction at the end of this frame (still usable until then).
  bool IsDestroyMarked() const { return destroyMarked_; }

 protected:
  bool destroyMarked_ = false;
  friend class Runtime;

 private:
  uint32_t slot_;
  uint32_t generation_;
};

class ObjectTable {
 public:
  // The object in `slot` if the slot still has `generation`, else null. Inline:
  // every Ref look-up comes here (a bounds test and a generation test).
  static Object* Resolve(uint32_t slot, uint32_t generation) {
    if (slot >= size_) return nullptr;
    const Entry& e = data_[slot];
    return e.generation == generation ? e.object : nullptr;
  }
  static uint32_t LiveCount();
  // Slots made so far, live or free.
  static uint32_t SlotCount() { return size_; }

 private:
  friend class Object;
  struct Entry {
    Object* object = nullptr;
    uint32_t generation = 1;  // never 0, so a ref that was never set matches no slot
  };
  // Never destroyed: a ref may still be resolved, or an object destroyed,
  // while the process's statics are destroyed.
  static std::vector<Entry>& Entries();
  static std::vector<uint32_t>& FreeSlots();
  // Entries()'s storage as the inline look-up reads it, set whenever it grows.
  static inline const Entry* data_ = nullptr;
  static inline uint32_t size_ = 0;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {  // NOLINT: implicit on purpose, a ref is made from a live pointer
    if (object) {
      slot_ = object->slot();
      generation_ = object->generation();
    }
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  // The object, or null once it has been destroyed (or if never set).
  T* Get() const { return static_cast<T*>(ObjectTable::Resolve(slot_, generation_)); }
  // Dereferencing a ref whose object is gone is a fault of the caller (test
  // it first, or use Get): a debug build stops there, at the fault.
  T* operator->() const { return Live(); }
  T& operator*() const { return *Live(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return slot_ == o.slot_ && generation_ == o.generation_; }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  void Reset() { slot_ = 0; generation_ = 0; }

 private:
  T* Live() const {
    T* object = Get();
    assert(object && "engine::Ref dereferenced after its object was destroyed");
    return object;
  }

  uint32_t slot_ = 0;
  uint32_t generation_ = 0;
};

}  // namespace engine
