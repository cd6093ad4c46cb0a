// Asynchronous results of the analytics and remote-configuration stand-in, in
// the shape its callers expect: a task finishes once, with a value or an
// error; ContinueWith runs the next step on a worker thread (a step that
// returns a task is waited for, so chains read top to bottom), and
// ContinueWithOnMainThread hands the finished task to the main-thread queue.
// A continuation always receives the finished task, faulted or not: looking
// at the result is its own business.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/guard.hpp"
#include "platform/core/main_thread.hpp"
#include "platform/core/worker_pool.hpp"

namespace engine {

// The value of a task that only reports that it finished.
struct Done {};

template <class T>
class Task;

template <class T>
struct IsTask : std::false_type {};
template <class T>
struct IsTask<Task<T>> : std::true_type {};

template <class T>
class Task {
  static_assert(!std::is_void_v<T>, "use Task<Done> for a task without a value");

 public:
  using ValueType = T;

  // A pending task; whoever made it finishes it with SetResult or SetException.
  static Task Make() {
    Task t;
    t.state_ = std::make_shared<State>();
    return t;
  }
  static Task FromResult(T value) {
    Task t = Make();
    t.SetResult(std::move(value));
    return t;
  }
  static Task FromException(std::exception_ptr error) {
    Task t = Make();
    t.SetException(std::move(error));
    return t;
  }

  void SetResult(T value) const {
    Finish([&](State& s) { s.value.emplace(std::move(value)); });
  }
  void SetException(std::exception_ptr error) const {
    Finish([&](State& s) { s.error = std::move(error); });
  }

  bool IsCompleted() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
  }
  bool IsFaulted() const {
    std::lock_guard lock(state_->mutex);
    return state_->done && state_->error;
  }
  std::exception_ptr Exception() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
  }
  // The value of a finished task; rethrows its error when it faulted.
  T Result() const {
    std::lock_guard lock(state_->mutex);
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }

  // Runs `next(finishedTask)` on a worker thread once this task finished.
  // The result is a task of what `next` returns (unwrapped when that is a
  // task itself; Task<Done> when it returns nothing); an exception thrown by
  // `next` faults it.
  template <class F>
  auto ContinueWith(F next) const {
    using R = std::invoke_result_t<F, const Task&>;
    if constexpr (IsTask<R>::value) {
      using U = typename R::ValueType;
      Task<U> out = Task<U>::Make();
      Task self = *this;
      WhenDone([self, next = std::move(next), out]() mutable {
        WorkerPool::Shared().Submit([self, next = std::move(next), out]() mutable {
          Guarded(
              [&] {
                R inner = next(self);
                inner.WhenDone([inner, out] { out.CopyFrom(inner); });
              },
              [&](std::exception_ptr error) { out.SetException(std::move(error)); });
        });
      });
      return out;
    } else {
      using U = std::conditional_t<std::is_void_v<R>, Done, R>;
      Task<U> out = Task<U>::Make();
      Task self = *this;
      WhenDone([self, next = std::move(next), out]() mutable {
        WorkerPool::Shared().Submit([self, next = std::move(next), out]() mutable {
          Guarded(
              [&] {
                if constexpr (std::is_void_v<R>) {
                  next(self);
                  out.SetResult(Done{});
                } else {
                  out.SetResult(next(self));
                }
              },
              [&](std::exception_ptr error) { out.SetException(std::move(error)); });
        });
      });
      return out;
    }
  }

  // Posts `next(finishedTask)` to the main-thread queue once this task
  // finished. What `next` throws is logged by the queue.
  void ContinueWithOnMainThread(std::function<void(const Task&)> next) const {
    Task self = *this;
    WhenDone([self, next = std::move(next)] { MainThread::Post([self, next] { next(self); }); });
  }

 private:
  template <class U>
  friend class Task;

  struct State {
    std::mutex mutex;  // guards everything below
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::function<void()>> whenDone;
  };

  template <class Set>
  void Finish(Set set) const {
    std::vector<std::function<void()>> run;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->done) return;  // a task finishes once
      set(*state_);
      state_->done = true;
      run.swap(state_->whenDone);
    }
    for (auto& fn : run) fn();  // outside the lock: they may read this task
  }

  // Calls `fn` on the thread that finishes the task, or at once when it has.
  void WhenDone(std::function<void()> fn) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->done) {
        state_->whenDone.push_back(std::move(fn));
        return;
      }
    }
    fn();
  }

  void CopyFrom(const Task& other) const {
    std::exception_ptr error;
    std::optional<T> value;
    {
      std::lock_guard lock(other.state_->mutex);
      error = other.state_->error;
      value = other.state_->value;
    }
    if (error)
      SetException(error);
    else
      SetResult(std::move(*value));
  }

  std::shared_ptr<State> state_;
};

}  // namespace engine
