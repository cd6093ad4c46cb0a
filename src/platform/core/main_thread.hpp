// The main-thread queue: any thread may Post work; the runtime drains the
// queue once per frame, at the start of the frame, on the main thread. This is
// the only way work crosses from a worker thread to game code.
//
// Work may carry a weight in bytes (the size of the outside data it hands
// over, e.g. a server reply). The queue keeps the sum of what is pending, so
// a producer can stop taking in more while it is above kBackPressureBytes
// (the network thread stops reading its socket), and the runtime's drain
// stops before weighted work once its time budget is spent: a flood of
// replies is spread over frames instead of stalling one.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThread {
 public:
  static constexpr size_t kBackPressureBytes = 4u << 20;
  static constexpr std::chrono::milliseconds kFrameBudget{4};

  static void Post(std::function<void()> work, size_t bytes = 0);
  // Runs everything posted before the call, in order. Work posted while
  // draining runs at the next drain. Exceptions are logged; the drain goes on.
  static size_t Drain();
  // The same, but once `budget` has passed it stops before the next weighted
  // item (that one and everything after it wait, in order, for the next
  // drain). At least one item runs.
  static size_t Drain(std::chrono::nanoseconds budget);
  static size_t Pending();
  // Blocks until work is waiting or `timeout` has passed; true when work is
  // waiting. For a loop with nothing else to do than drain (a tool, a
  // benchmark), instead of spinning on Drain.
  static bool WaitForWork(std::chrono::nanoseconds timeout);
  // The weight of the work waiting; any thread.
  static size_t PendingBytes() {
    const int64_t n = pendingBytes_.load(std::memory_order_relaxed);
    return n > 0 ? static_cast<size_t>(n) : 0;
  }
  // Whether producers of weighted work should hold back.
  static bool Crowded() { return PendingBytes() > kBackPressureBytes; }
  // Weight a producer keeps in its own queue on the way to the main thread
  // (a batch that one posted item drains): it counts in PendingBytes until
  // the producer takes it off again (a negative `bytes`). Any thread.
  static void AddPendingBytes(int64_t bytes) { pendingBytes_.fetch_add(bytes, std::memory_order_relaxed); }
  // Inside posted work: whether the running drain has spent its budget, so a
  // batch stops before its next weighted step (and posts the rest again).
  // False outside a drain and in a drain without a budget.
  static bool OverBudget();
  // Changes with every Clear: a producer that posts one item for a batch
  // learns that its item was dropped.
  static uint64_t Generation() { return generation_.load(std::memory_order_relaxed); }
  // Drops queued work and sets the pending weight to 0; a step of
  // ProcessState::Reset, so every test starts with an empty queue.
  static void Clear();

 private:
  struct Item {
    std::function<void()> work;
    size_t bytes = 0;
  };
  static size_t Run(std::vector<Item>& batch, std::chrono::nanoseconds budget);
  static std::mutex& Mutex();  // guards Queue()
  static std::condition_variable& Posted();  // with Mutex(): work came while someone waited
  static std::vector<Item>& Queue();
  // Signed: work taken by a drain that a Clear overtook still subtracts.
  static inline std::atomic<int64_t> pendingBytes_{0};
  static inline std::atomic<uint64_t> generation_{0};
  static inline std::atomic<int> waiters_{0};
};

}  // namespace engine
