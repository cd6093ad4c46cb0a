// The worker threads of the analytics and remote-configuration stand-in: its
// asynchronous steps and their continuations run here, never game code. The
// only way back to the game is engine::MainThread::Post.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  // Lets queued work finish, then joins the threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `work` on one of the threads; an exception escaping it is logged.
  void Submit(std::function<void()> work);
  // Blocks until no work is queued or running, including work that running
  // work submitted. Never call it from a worker.
  void WaitIdle();
  bool IsWorkerThread() const;

  // The pool the stand-ins share (two threads, started on first use).
  static WorkerPool& Shared();

 private:
  void Run();

  std::mutex mutex_;  // guards queue_, running_, stopping_
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace engine
