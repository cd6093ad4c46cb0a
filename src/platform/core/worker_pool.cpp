/*
 * Runs queued work on a fixed set of threads, in the order of submission, though pieces may
 * overlap or finish out of order. Submit and Run share the queue under one mutex; wake_ signals
 * new work or stopping, idle_ signals that nothing is queued or running.
 */
#include "platform/core/worker_pool.hpp"

#include <algorithm>
#include <exception>

#include "platform/core/guard.hpp"
#include "platform/core/process_state.hpp"

namespace engine {

WorkerPool::WorkerPool(size_t threads) {
  threads_.reserve(threads);
  for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a worker cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Submit(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void WorkerPool::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

bool WorkerPool::IsWorkerThread() const {
  const auto me = std::this_thread::get_id();
  return std::any_of(threads_.begin(), threads_.end(), [me](const std::thread& t) { return t.get_id() == me; });
}

void WorkerPool::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and everything queued has run
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // Counted before the lock is released; otherwise WaitIdle could see an empty queue and return
    // while this work still runs.
    ++running_;
    lock.unlock();
    Guarded(work);
    work = nullptr;  // drop captured state before reporting idle
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

WorkerPool& WorkerPool::Shared() {
  static WorkerPool pool(2);
  return pool;
}

namespace {
// The stand-ins' state is reset only once their work in flight is done.
const ProcessReset kWaitForTheWorkers{[] { WorkerPool::Shared().WaitIdle(); }, ProcessState::Order::First};
}  // namespace

}  // namespace engine
