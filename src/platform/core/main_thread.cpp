#include "platform/core/main_thread.hpp"

#include "platform/core/log.hpp"

namespace engine {

std::mutex& MainThread::Mutex() {
  static std::mutex m;
  return m;
}

std::vector<std::function<void()>>& MainThread::Queue() {
  static std::vector<std::function<void()>> q;
  return q;
}

void MainThread::Post(std::function<void()> work) {
  std::lock_guard lock(Mutex());
  Queue().push_back(std::move(work));
}

size_t MainThread::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(Mutex());
    batch.swap(Queue());
  }
  for (auto& work : batch) {
    try {
      work();
    } catch (...) {
      Log::Exception(std::current_exception());
    }
  }
  return batch.size();
}

size_t MainThread::Pending() {
  std::lock_guard lock(Mutex());
  return Queue().size();
}

void MainThread::Clear() {
  std::lock_guard lock(Mutex());
  Queue().clear();
}

}  // namespace engine
