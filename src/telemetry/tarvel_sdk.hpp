// The SDK's static facade, its event-logging side: the producers that turn
// advertising and play results into "log_ads" / "log_play" events for every
// back-end of TarvelLogger, with the extra analytics and attribution events
// of the advertising ones, and the static state they share with the SDK
// start-up (the install time and the initialized flag, both set there).
// Main thread only: the producers read the engine's unscaled clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "telemetry/any_value.hpp"

namespace Tarvel {

enum class GameLoggerAdsType : int32_t { INTERSTITIAL = 0, REWARDED = 1, REWARDED_INTER = 2, OPEN_ADS = 3 };
enum class GameLoggerAdsState : int32_t { SHOW = 0, COMPLETE = 1, FAIL = 2 };
enum class GameLoggerLevelPlayState : int32_t { PLAY = 0, WIN = 1, LOSE = 2 };

const char* EnumName(GameLoggerAdsType value);
const char* EnumName(GameLoggerAdsState value);
const char* EnumName(GameLoggerLevelPlayState value);

class TarvelSdk {
 public:
  TarvelSdk() = delete;

  // Seconds since 1970 of the application's first start, as a 32-bit float:
  // at present-day values it holds only multiples of 128 seconds.
  static inline float timeInstall = 0;
  // Opens the producers once the whole SDK start-up has run.
  static inline bool isInitialized = false;

  // Both producers drop a call made less than 3 seconds of unscaled time
  // after their previous accepted one, extra events included.
  static void LogAds(GameLoggerAdsType adsType, GameLoggerAdsState state, const std::string& placement,
                     const std::optional<ObjectArray>& keyValues);
  static void LogPlay(GameLoggerLevelPlayState state, const std::optional<ObjectArray>& keyValues);
  static void LogIAP(double localizedPrice, const std::string& isoCurrencyCode);

  // A fresh process: not initialized, install time 0, throttles at 0.
  static void ResetForTests();

 private:
  static bool Throttled(float& lastTime);

  static inline float lastTimeLogAds = 0;
  static inline float lastTimeLogPlay = 0;
};

}  // namespace Tarvel
