/*
 * Owns coroutine frames and records in the promise, when a wait begins, what the scheduler later
 * reads to decide when the routine resumes.
 */
#include "platform/core/routine.hpp"

#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"

namespace engine {

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool RoutineHandle::IsRunning() const {
  Runtime* rt = Runtime::Current();
  return id_ != 0 && rt && rt->RoutineRunning(id_);
}

namespace detail {
void BeginWait(Routine::promise_type& p, WaitKind kind, double seconds) {
  p.waitKind = kind;
  // Fixed-step waits are stamped with the step count and the others with the frame count, matching
  // the counter the scheduler later compares them with.
  p.waitFrame = kind == WaitKind::FixedStep ? Time::fixedStepCount() : Time::frameCount();
  switch (kind) {
    case WaitKind::ScaledSeconds: p.waitUntil = Time::timeAsDouble() + seconds; break;
    case WaitKind::RealSeconds: p.waitUntil = Time::unscaledTimeAsDouble() + seconds; break;
    default: p.waitUntil = 0; break;
  }
}
}  // namespace detail

}  // namespace engine
