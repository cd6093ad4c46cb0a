// A screen control's listeners (a button's onClick): an engine::Signal that
// only its owner raises, with the add/remove-by-id face the game code uses.
// A listener stays until it is removed or the control goes. The signal's
// rules hold: listeners run in the order added; one added during a call
// first hears the next; one removed during a call is not called again; one
// that throws is logged whole and the others still run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/signal.hpp"

namespace engine {

using ListenerId = uint64_t;

template <class Owner, class... Args>
class Listeners {
 public:
  using Function = typename Signal<Listeners, Args...>::Handler;

  // 0 (and nothing added) for an empty function.
  ListenerId AddListener(Function listener) {
    if (!listener) return 0;
    added_.push_back({nextId_, signal_.Connect(std::move(listener))});
    return nextId_++;
  }
  bool RemoveListener(ListenerId id) {
    auto it = std::find_if(added_.begin(), added_.end(), [id](const Added& a) { return a.id == id; });
    if (it == added_.end()) return false;
    Connection gone = std::move(it->connection);
    added_.erase(it);
    return true;  // `gone` disconnects here
  }
  void RemoveAllListeners() {
    std::vector<Added> gone = std::move(added_);
    added_.clear();
  }
  size_t listenerCount() const { return signal_.HandlerCount(); }

 private:
  friend Owner;
  void Invoke(const Args&... args) const { signal_.Raise(args...); }

  struct Added {
    ListenerId id;
    Connection connection;
  };
  Signal<Listeners, Args...> signal_;
  std::vector<Added> added_;
  ListenerId nextId_ = 1;
};

}  // namespace engine
