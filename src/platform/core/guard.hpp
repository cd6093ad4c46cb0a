// The guard around every call into code the caller cannot vouch for (a
// component's hook, a listener, a routine step, posted work, a network
// callback): an exception escaping the call stops there, is reported, and
// the caller goes on with its loop.
//
//   engine::Guarded([&] { c->Update(); });                  // logged whole
//   if (!engine::Guarded([&] { t.apply(p); })) t.finished = true;
//   engine::Guarded([&] { out.SetResult(next()); },         // reported elsewhere
//                   [&](std::exception_ptr e) { out.SetException(std::move(e)); });
#pragma once

#include <exception>
#include <utility>

#include "platform/core/log.hpp"

namespace engine {

// Runs `fn()`. An exception escaping it is logged whole (an exception line
// "<type>: <message>", "unknown exception" for one that is not a
// std::exception) and goes no further. True when `fn` returned normally.
template <class F>
bool Guarded(F&& fn) {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (...) {
    Log::Exception(std::current_exception());
    return false;
  }
}

// Runs `fn()`. An exception escaping it is handed to `onFailure` as a
// std::exception_ptr instead of the log: to fault a task with it, or to say
// it in a line of the caller's own. True when `fn` returned normally.
template <class F, class OnFailure>
bool Guarded(F&& fn, OnFailure&& onFailure) {
  try {
    std::forward<F>(fn)();
    return true;
  } catch (...) {
    std::forward<OnFailure>(onFailure)(std::current_exception());
    return false;
  }
}

// The std::exception `error` holds, or null when it holds something else
// (or nothing). The object lives as long as `error` does.
const std::exception* AsStdException(const std::exception_ptr& error);

}  // namespace engine
