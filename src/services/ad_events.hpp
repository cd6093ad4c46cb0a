// What the advertising facade says of an ad it shows or that ends: its kind,
// what happened, where in the game it was asked for, and the caller's
// parameters. The facade knows no event back-end: the SDK's event logging
// installs the reader at its start-up (TarvelSdk::LogAds turns each into a
// "log_ads" event), and without one nothing is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "services/any_value.hpp"

namespace Tarvel {

enum class GameLoggerAdsType : int32_t { INTERSTITIAL = 0, REWARDED = 1, REWARDED_INTER = 2, OPEN_ADS = 3 };
enum class GameLoggerAdsState : int32_t { SHOW = 0, COMPLETE = 1, FAIL = 2 };

const char* EnumName(GameLoggerAdsType value);
const char* EnumName(GameLoggerAdsState value);

using AdEventLog = std::function<void(GameLoggerAdsType type, GameLoggerAdsState state, const std::string& placement,
                                      const ObjectArray& parameters)>;

}  // namespace Tarvel
