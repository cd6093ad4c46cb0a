#include "services/tarvel_app_utils.hpp"

#include <utility>

#include "platform/core/clock.hpp"

namespace Tarvel {

namespace {

std::function<int64_t()>& Clock() {
  static std::function<int64_t()> clock;
  return clock;
}

}  // namespace

int64_t AppUtils::CurrentTimeMiliseconds() {
  const auto& clock = Clock();
  // The runtime's wall clock unless a test set one here: fast runs and tests
  // move that clock with the frames, and the pacing must see the same time.
  return clock ? clock() : engine::WallClock::NowMillis();
}

int64_t AppUtils::CurrentTimeSeconds() { return CurrentTimeMiliseconds() / 1000; }

void AppUtils::SetClockForTests(std::function<int64_t()> clock) { Clock() = std::move(clock); }

}  // namespace Tarvel
