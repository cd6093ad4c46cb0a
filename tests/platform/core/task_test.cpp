/*
 * Follows one value through a chain of task continuations: a worker step that returns an inner
 * task, a step that throws, one that turns the fault into 7, and a last step on the main thread.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "harness.hpp"
#include "platform/core/task.hpp"

using namespace engine;

TEST(Task, ContinuationsRunOnWorkersWaitForInnerTasksAndEndOnTheMainThread) {
  testsupport::Harness h;
  const auto mainThread = std::this_thread::get_id();
  std::vector<std::string> steps;  // written by one step at a time, in chain order
  auto first = Task<int>::Make();
  bool sawFault = false;
  int result = 0;
  first
      .ContinueWith([&](const Task<int>& t) {
        steps.push_back(std::this_thread::get_id() == mainThread ? "main" : "worker");
        auto inner = Task<int>::Make();
        // The inner task is completed by a separate pool job. The next step receives its int, 21 *
        // 2 = 42, and not the task itself.
        WorkerPool::Shared().Submit([inner, v = t.Result()] { inner.SetResult(v * 2); });
        return inner;
      })
      .ContinueWith([&](const Task<int>& t) -> int {
        steps.push_back("doubled " + std::to_string(t.Result()));
        throw std::runtime_error("step failed");
      })
      .ContinueWith([&](const Task<int>& t) {
        sawFault = t.IsFaulted();
        return 7;
      })
      .ContinueWithOnMainThread([&](const Task<int>& t) {
        steps.push_back(std::this_thread::get_id() == mainThread ? "main" : "worker");
        result = t.Result();
      });
  first.SetResult(21);
  // Lets the worker steps finish first; the frame below then runs the queued main-thread step.
  WorkerPool::Shared().WaitIdle();
  EXPECT_EQ(result, 0);  // waits in the main-thread queue
  h.Frames(1);
  EXPECT_EQ(steps, (std::vector<std::string>{"worker", "doubled 42", "main"}));
  EXPECT_TRUE(sawFault);
  EXPECT_EQ(result, 7);
}
