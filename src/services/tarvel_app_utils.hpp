// Wall-clock readings of the service layer: the ad pacing and the game-server
// start-up measure time with these. The game's own toolbox (AppUtils) reads
// the same clock. It reads the runtime's wall clock (engine::WallClock), so
// the one clock that tests and fast runs replace rules here too.
#pragma once

#include <cstdint>

namespace Tarvel {

class AppUtils {
 public:
  AppUtils() = delete;

  // Milliseconds since 1970-01-01 00:00:00 UTC.
  static int64_t CurrentTimeMiliseconds();
  // CurrentTimeMiliseconds / 1000, truncated; kept at 64 bits.
  static int64_t CurrentTimeSeconds();
};

}  // namespace Tarvel
