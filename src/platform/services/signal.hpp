// Notifications raised by the outside-service stand-ins. The service owns
// each signal and raises it on the main thread; a subscriber keeps the
// Connection it was given, and dropping the Connection unsubscribes, so a
// subscriber that goes away can never be called again.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/log.hpp"

namespace engine::services {

class Connection {
 public:
  Connection() = default;
  explicit Connection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  Connection(Connection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      disconnect_ = std::exchange(other.disconnect_, nullptr);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  void Disconnect() {
    if (auto d = std::exchange(disconnect_, nullptr)) d();
  }

 private:
  std::function<void()> disconnect_;
};

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(const Args&...)>;

  Signal() : slots_(std::make_shared<Slots>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Connection Connect(Handler handler) {
    const uint64_t id = slots_->nextId++;
    slots_->entries.push_back({id, std::make_shared<Handler>(std::move(handler))});
    std::weak_ptr<Slots> weak = slots_;
    return Connection([weak, id] {
      if (auto slots = weak.lock()) std::erase_if(slots->entries, [id](const Entry& e) { return e.id == id; });
    });
  }

  // Calls every handler in the order they connected. A handler that throws is
  // logged and the others still run, as a service's dispatcher would do; one
  // that disconnects (or connects) during the call does not disturb it.
  void Raise(const Args&... args) const {
    std::vector<std::weak_ptr<Handler>> handlers;
    handlers.reserve(slots_->entries.size());
    for (const Entry& e : slots_->entries) handlers.push_back(e.handler);
    for (auto& weak : handlers) {
      auto handler = weak.lock();
      if (!handler) continue;  // disconnected by an earlier handler
      try {
        (*handler)(args...);
      } catch (...) {
        Log::Exception(std::current_exception());
      }
    }
  }

  size_t HandlerCount() const { return slots_->entries.size(); }
  void DisconnectAll() { slots_->entries.clear(); }

 private:
  struct Entry {
    uint64_t id;
    std::shared_ptr<Handler> handler;  // the only owner, so a disconnect ends it at once
  };
  struct Slots {
    uint64_t nextId = 1;
    std::vector<Entry> entries;
  };

  std::shared_ptr<Slots> slots_;
};

}  // namespace engine::services
