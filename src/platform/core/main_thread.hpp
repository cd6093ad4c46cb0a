// The main-thread queue: any thread may Post work; the runtime drains the
// queue once per frame, at the start of the frame, on the main thread. This is
// the only way work crosses from a worker thread to game code.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThread {
 public:
  static void Post(std::function<void()> work);
  // Runs everything posted before the call, in order. Work posted while
  // draining runs at the next drain. Exceptions are logged; the drain goes on.
  static size_t Drain();
  static size_t Pending();
  // Drops queued work (a runtime shutting down, or a test starting clean).
  static void Clear();

 private:
  static std::mutex& Mutex();  // guards Queue()
  static std::vector<std::function<void()>>& Queue();
};

}  // namespace engine
