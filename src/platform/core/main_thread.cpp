#include "platform/core/main_thread.hpp"

#include <iterator>

#include "platform/core/guard.hpp"
#include "platform/core/process_state.hpp"

namespace engine {
namespace {

// The deadline of the drain running on this thread; max when none.
thread_local std::chrono::steady_clock::time_point drainDeadline = std::chrono::steady_clock::time_point::max();

// The queue and the weight producers keep on their side (AddPendingBytes)
// are process state: a reset drops both, after the workers have stopped.
const ProcessReset kQueueReset{[] { MainThread::Clear(); }};

}  // namespace

bool MainThread::OverBudget() {
  return drainDeadline != std::chrono::steady_clock::time_point::max() &&
         std::chrono::steady_clock::now() >= drainDeadline;
}

std::mutex& MainThread::Mutex() {
  static std::mutex m;
  return m;
}

std::vector<MainThread::Item>& MainThread::Queue() {
  static std::vector<Item> q;
  return q;
}

std::condition_variable& MainThread::Posted() {
  static std::condition_variable c;
  return c;
}

void MainThread::Post(std::function<void()> work, size_t bytes) {
  {
    std::lock_guard lock(Mutex());
    Queue().push_back({std::move(work), bytes});
    pendingBytes_.fetch_add(static_cast<int64_t>(bytes), std::memory_order_relaxed);
  }
  // A waiter counts itself under the lock taken above, so it is seen here.
  if (waiters_.load() > 0) Posted().notify_all();
}

bool MainThread::WaitForWork(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(Mutex());
  if (!Queue().empty()) return true;
  ++waiters_;
  const bool posted = Posted().wait_for(lock, timeout, [] { return !Queue().empty(); });
  --waiters_;
  return posted;
}

size_t MainThread::Drain() { return Drain(std::chrono::nanoseconds::max()); }

size_t MainThread::Drain(std::chrono::nanoseconds budget) {
  std::vector<Item> batch;
  {
    std::lock_guard lock(Mutex());
    batch.swap(Queue());
  }
  return Run(batch, budget);
}

size_t MainThread::Run(std::vector<Item>& batch, std::chrono::nanoseconds budget) {
  const auto start = std::chrono::steady_clock::now();
  const auto outerDeadline = drainDeadline;
  drainDeadline = budget == std::chrono::nanoseconds::max() ? std::chrono::steady_clock::time_point::max()
                                                            : start + budget;
  size_t ran = 0;
  for (; ran < batch.size(); ++ran) {
    Item& item = batch[ran];
    if (ran > 0 && item.bytes > 0 && std::chrono::steady_clock::now() - start >= budget) break;
    Guarded(item.work);
    item.work = nullptr;  // what it held goes now, not with the batch
    pendingBytes_.fetch_sub(static_cast<int64_t>(item.bytes), std::memory_order_relaxed);
  }
  drainDeadline = outerDeadline;
  if (ran < batch.size()) {
    // The rest goes back in front of whatever was posted meanwhile.
    std::lock_guard lock(Mutex());
    auto& queue = Queue();
    queue.insert(queue.begin(), std::make_move_iterator(batch.begin() + static_cast<std::ptrdiff_t>(ran)),
                 std::make_move_iterator(batch.end()));
  }
  return ran;
}

size_t MainThread::Pending() {
  std::lock_guard lock(Mutex());
  return Queue().size();
}

void MainThread::Clear() {
  std::lock_guard lock(Mutex());
  Queue().clear();
  pendingBytes_.store(0, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace engine
