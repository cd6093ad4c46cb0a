// One kind of notification: a signal that only its owner raises and that
// anyone may connect a handler to.
//
//   class Lift {
//    public:
//     engine::Signal<Lift, int> arrived;   // the floor
//    private:
//     void Stop(int floor) { arrived.Raise(floor); }
//   };
//   engine::Connection c = lift.arrived.Connect([](int floor) { ... });
//   c.Disconnect();   // or let `c` go: dropping a Connection disconnects
//
// Rules:
// - Only the owner raises (Raise is private and the owner is its friend);
//   only the owner drops every handler at once (DisconnectAll).
// - Handlers run in the order they connected. One connected during a raise
//   is first called by the next raise; one disconnected during a raise (by
//   itself or by another handler) is not called again, not even later in
//   that raise. A handler may raise the same signal again.
// - A throwing handler: its exception is logged whole through the guard
//   (engine::Guarded: "<type>: <message>" on an exception line) and the
//   remaining handlers still run. Raise never lets a handler's exception out.
// - A Connection may outlive its signal (it then does nothing), and a
//   handler may destroy the signal's owner during a raise: the rest of that
//   raise calls no one.
// - A disconnected handler is destroyed at once, or when the raise under way
//   ends if it was disconnected during one (so a handler can drop itself).
// - Not synchronised: one thread (the main thread) connects and raises.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/core/guard.hpp"

namespace engine {

namespace signal_detail {

// What a Connection sees of its signal's handlers.
class HandlerList {
 public:
  virtual ~HandlerList() = default;
  virtual void Remove(uint64_t id) = 0;
  virtual bool Holds(uint64_t id) const = 0;
};

}  // namespace signal_detail

// One connected handler, from the subscriber's side. Move-only; destroying
// it or assigning another to it disconnects the handler it holds.
class Connection {
 public:
  Connection() = default;
  Connection(Connection&& other) noexcept : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      list_ = std::move(other.list_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Disconnect(); }

  // Harmless when already disconnected or when the signal is gone.
  void Disconnect() {
    if (auto list = std::exchange(list_, {}).lock()) list->Remove(id_);
    id_ = 0;
  }
  // False once either side ended the connection or the signal is gone.
  bool Connected() const {
    auto list = list_.lock();
    return list && list->Holds(id_);
  }

 private:
  template <class Owner, class... Args>
  friend class Signal;
  Connection(std::weak_ptr<signal_detail::HandlerList> list, uint64_t id) : list_(std::move(list)), id_(id) {}

  std::weak_ptr<signal_detail::HandlerList> list_;
  uint64_t id_ = 0;
};

template <class Owner, class... Args>
class Signal {
 public:
  using Handler = std::function<void(const Args&...)>;

  Signal() : list_(std::make_shared<List>()) {}
  ~Signal() { list_->Clear(); }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // An empty function connects nothing (the Connection is not connected).
  [[nodiscard]] Connection Connect(Handler handler) {
    if (!handler) return {};
    const uint64_t id = list_->Add(std::move(handler));
    return Connection(list_, id);
  }
  // A handler that stays for as long as the signal lives (or until the
  // owner's DisconnectAll): there is no Connection to keep.
  void ConnectForLife(Handler handler) {
    if (handler) list_->Add(std::move(handler));
  }
  size_t HandlerCount() const { return list_->live; }

 private:
  friend Owner;

  void Raise(const Args&... args) const {
    const std::shared_ptr<List> list = list_;  // outlives this signal if a handler destroys it
    list->Raise(args...);
  }
  void DisconnectAll() { list_->Clear(); }

  struct List final : signal_detail::HandlerList {
    struct Entry {
      uint64_t id;
      bool live;
      std::unique_ptr<Handler> handler;  // on the heap: it stays put while the list grows during its call
    };
    std::vector<Entry> entries;  // in connection order, so by id
    uint64_t nextId = 1;
    size_t live = 0;
    int raising = 0;  // raises under way (a handler may raise again)
    bool dead = false;  // entries wait for the outermost raise to end to be destroyed

    uint64_t Add(Handler handler) {
      entries.push_back({nextId, true, std::make_unique<Handler>(std::move(handler))});
      ++live;
      return nextId++;
    }

    template <class Self>
    static auto Find(Self& self, uint64_t id) {
      auto it = std::lower_bound(self.entries.begin(), self.entries.end(), id,
                                 [](const Entry& e, uint64_t wanted) { return e.id < wanted; });
      return it != self.entries.end() && it->id == id && it->live ? it : self.entries.end();
    }
    bool Holds(uint64_t id) const override { return Find(*this, id) != entries.end(); }

    void Remove(uint64_t id) override {
      auto it = Find(*this, id);
      if (it == entries.end()) return;
      it->live = false;
      --live;
      if (raising > 0) {
        dead = true;
        return;
      }
      // The list is whole again before the handler goes: destroying it may
      // disconnect others (a handler may own Connections).
      std::unique_ptr<Handler> gone = std::move(it->handler);
      entries.erase(it);
    }

    void Clear() {
      for (Entry& e : entries) e.live = false;
      live = 0;
      if (raising > 0) {
        dead = !entries.empty();
        return;
      }
      std::vector<Entry> gone = std::move(entries);
      entries.clear();
    }

    void Sweep() {
      std::vector<std::unique_ptr<Handler>> gone;
      std::erase_if(entries, [&gone](Entry& e) {
        if (e.live) return false;
        gone.push_back(std::move(e.handler));
        return true;
      });
      dead = false;
    }

    void Raise(const Args&... args) {
      struct Depth {
        List& list;
        explicit Depth(List& l) : list(l) { ++list.raising; }
        ~Depth() {
          if (--list.raising == 0 && list.dead) list.Sweep();
        }
      } depth(*this);
      // Entries are only appended while raising, so the first `count` stay
      // where they are; those appended now wait for the next raise.
      const size_t count = entries.size();
      for (size_t i = 0; i < count; ++i) {
        if (!entries[i].live) continue;
        Handler& handler = *entries[i].handler;
        Guarded([&] { handler(args...); });
      }
    }
  };

  std::shared_ptr<List> list_;
};

}  // namespace engine
