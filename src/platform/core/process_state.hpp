// State that lives for the whole process: the game's statics and singletons,
// the stand-in services' state, the application's flags. Each piece registers
// here when it is made, and one call puts them all back as they started, the
// last registered first, so that a test, a bot run or a second application in
// one binary starts from a known state (App and the test harness call it).
//
// `ProcessLocal<T>` is such a piece that keeps the name and syntax of the
// plain static it replaces: a class type is the value itself (members,
// assignment and comparisons as before), any other type converts to a
// reference to its value. `ProcessReset` registers a reset step for state
// that needs more than going back to its first value (a generation that
// must keep counting); steps that stop work in flight (the worker pool
// waiting for its tasks) run before every other.
//
// A class's one instance is kept in a static named INSTANCE where callers
// read the static itself (`GameController::INSTANCE`), and s_instance where
// it is the storage behind an accessor (`Instance()`, `INSTANCE()`), a
// function's own static included.
//
// Main thread only, and only while no runtime runs.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace engine {

class ProcessState {
 public:
  ProcessState() = delete;
  enum class Order { Normal, First };
  // Runs the steps registered with Order::First, then every other step, the
  // last registered first.
  static void Reset();
  static void Register(std::function<void()> reset, Order order = Order::Normal);
};

// Registers a reset step when it is made (a namespace-scope object in the
// .cpp file of the state it resets).
class ProcessReset {
 public:
  explicit ProcessReset(std::function<void()> reset, ProcessState::Order order = ProcessState::Order::Normal) {
    ProcessState::Register(std::move(reset), order);
  }
};

template <class T>
class ProcessLocal;

// A class type: the value is the base, so members, assignment and comparisons
// read as before.
template <class T>
  requires std::is_class_v<T>
class ProcessLocal<T> : public T {
 public:
  template <class... A>
  explicit ProcessLocal(const A&... initial) : T(initial...) {
    ProcessState::Register([this, initial...] {
      T& self = *this;
      if constexpr (std::is_move_assignable_v<T>)
        self = T(initial...);
      else
        self.store(initial...);  // atomics
    });
  }
  ProcessLocal(const ProcessLocal&) = delete;
  ProcessLocal& operator=(const ProcessLocal&) = delete;
  using T::operator=;
};

// Any other type (flags, numbers, pointers): converts to its value.
template <class T>
  requires(!std::is_class_v<T>)
class ProcessLocal<T> {
 public:
  explicit ProcessLocal(T initial = T{}) : value_(initial) {
    ProcessState::Register([this, initial] { value_ = initial; });
  }
  ProcessLocal(const ProcessLocal&) = delete;
  ProcessLocal& operator=(const ProcessLocal& other) {  // a = b = value
    value_ = other.value_;
    return *this;
  }
  ProcessLocal& operator=(T value) {
    value_ = value;
    return *this;
  }
  operator T&() { return value_; }
  operator const T&() const { return value_; }
  ProcessLocal& operator+=(T d) {
    value_ += d;
    return *this;
  }
  ProcessLocal& operator-=(T d) {
    value_ -= d;
    return *this;
  }

 private:
  T value_;
};

}  // namespace engine
