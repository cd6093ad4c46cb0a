#include "services/tarvel_app_utils.hpp"

#include <chrono>
#include <utility>

namespace Tarvel {

namespace {

int64_t SystemUtcMilliseconds() {
  // system_clock counts from the Unix epoch in UTC; the cast truncates
  // toward zero, as the millisecond reading is defined.
  auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

std::function<int64_t()>& Clock() {
  static std::function<int64_t()> clock;
  return clock;
}

}  // namespace

int64_t AppUtils::CurrentTimeMiliseconds() {
  const auto& clock = Clock();
  return clock ? clock() : SystemUtcMilliseconds();
}

int64_t AppUtils::CurrentTimeSeconds() { return CurrentTimeMiliseconds() / 1000; }

void AppUtils::SetClockForTests(std::function<int64_t()> clock) { Clock() = std::move(clock); }

}  // namespace Tarvel
