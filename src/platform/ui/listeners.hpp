// A list of listeners that only its owner can call: others add and remove.
// A call goes over the list as it was when the call began, so a listener may
// add or remove listeners (the change counts from the next call). A listener
// that throws ends the call; the router that made it logs the error.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using ListenerId = uint64_t;

template <class Owner, class... Args>
class Listeners {
 public:
  using Function = std::function<void(Args...)>;

  // 0 (and nothing added) for an empty function.
  ListenerId AddListener(Function listener) {
    if (!listener) return 0;
    entries_.push_back({nextId_, std::move(listener)});
    return nextId_++;
  }
  bool RemoveListener(ListenerId id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->id == id) {
        entries_.erase(it);
        return true;
      }
    return false;
  }
  void RemoveAllListeners() { entries_.clear(); }
  size_t listenerCount() const { return entries_.size(); }

 private:
  friend Owner;
  void Invoke(Args... args) {
    std::vector<Entry> snapshot = entries_;
    for (auto& entry : snapshot) entry.listener(args...);
  }

  struct Entry {
    ListenerId id;
    Function listener;
  };
  std::vector<Entry> entries_;
  ListenerId nextId_ = 1;
};

}  // namespace engine
