// A list of listeners to one kind of game-server reply (ServerLogger's
// OnLeaderBoard, OnMyRank, ...). Listeners are kept for the run: every later
// reply of the kind reaches every listener added so far, whichever request
// caused it. Main thread.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/log.hpp"

namespace Tarvel {

template <class T>
class ReplyEvent {
 public:
  using Listener = std::function<void(const T&)>;

  void AddListener(Listener listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }

  // Every listener in the order added; one that fails is logged and the
  // others still hear the reply. A listener added meanwhile hears the next.
  void Invoke(const T& message) const {
    const std::vector<Listener> due = listeners_;
    for (const Listener& listener : due) {
      try {
        listener(message);
      } catch (...) {
        engine::Log::Exception(std::current_exception());
      }
    }
  }

  std::size_t ListenerCount() const { return listeners_.size(); }

 private:
  std::vector<Listener> listeners_;
};

}  // namespace Tarvel
