// Timed routines on C++20 coroutines.
//
//   engine::Routine Blink() {
//     while (true) { co_await engine::WaitForSeconds{0.5f}; Toggle(); }
//   }
//   handle = StartCoroutine(Blink());   // runs at once up to the first wait
//
// A suspended routine resumes in the routine phase of a later frame (never the
// frame in which it waited), or right after a fixed step for
// WaitForFixedUpdate. It ends when its body returns, when stopped through its
// handle, or when its owner is destroyed or deactivated. An exception escaping
// the body is logged and ends the routine.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>

namespace engine {

enum class WaitKind { None, ScaledSeconds, RealSeconds, FixedStep, NextFrame };

class Routine {
 public:
  struct promise_type {
    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception = std::current_exception(); }

    std::exception_ptr exception;
    WaitKind waitKind = WaitKind::None;
    double waitUntil = 0;      // seconds on the clock of waitKind
    int64_t waitFrame = 0;     // frame in which the wait began
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // Hands the coroutine frame to the runtime.
  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

 private:
  Handle handle_{};
};

// Identifies a started routine; empty when nothing was started.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(uint64_t id) : id_(id) {}
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  bool IsRunning() const;
  void Reset() { id_ = 0; }

 private:
  uint64_t id_ = 0;
};

namespace detail {
void BeginWait(Routine::promise_type& p, WaitKind kind, double seconds);
}

// Seconds of game (scaled) time; stands still while the time scale is 0.
struct WaitForSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::BeginWait(h.promise(), WaitKind::ScaledSeconds, seconds); }
  void await_resume() const noexcept {}
};

// Seconds of real time, whatever the time scale.
struct WaitForSecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::BeginWait(h.promise(), WaitKind::RealSeconds, seconds); }
  void await_resume() const noexcept {}
};

// Until right after the next fixed step.
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::BeginWait(h.promise(), WaitKind::FixedStep, 0); }
  void await_resume() const noexcept {}
};

// Until the routine phase of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const { detail::BeginWait(h.promise(), WaitKind::NextFrame, 0); }
  void await_resume() const noexcept {}
};

}  // namespace engine
