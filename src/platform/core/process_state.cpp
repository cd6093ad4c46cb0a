#include "platform/core/process_state.hpp"

#include <vector>

namespace engine {

namespace {
struct Steps {
  std::vector<std::function<void()>> first;
  std::vector<std::function<void()>> normal;
};
// Made at the first registration, which may come during the static
// initialisation of another file, and never destroyed: statics that register
// may outlive it at exit.
Steps& AllSteps() {
  static auto* steps = new Steps();
  return *steps;
}

void RunBackwards(const std::vector<std::function<void()>>& steps) {
  // A step may register more state (a singleton made while resetting): it
  // lands past the end and is fresh already. Indexes stay valid; copies keep
  // the step alive while it runs.
  for (size_t i = steps.size(); i-- > 0;) {
    std::function<void()> step = steps[i];
    step();
  }
}
}  // namespace

void ProcessState::Register(std::function<void()> reset, Order order) {
  Steps& steps = AllSteps();
  (order == Order::First ? steps.first : steps.normal).push_back(std::move(reset));
}

void ProcessState::Reset() {
  RunBackwards(AllSteps().first);
  RunBackwards(AllSteps().normal);
}

}  // namespace engine
