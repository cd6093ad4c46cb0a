#include "services/tarvel_app_utils.hpp"

#include "platform/core/clock.hpp"

namespace Tarvel {

// The runtime's wall clock: fast runs and tests move it with the frames, and
// the pacing must see the same time.
int64_t AppUtils::CurrentTimeMiliseconds() { return engine::WallClock::NowMillis(); }

int64_t AppUtils::CurrentTimeSeconds() { return CurrentTimeMiliseconds() / 1000; }

}  // namespace Tarvel
