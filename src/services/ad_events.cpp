/*
 * Maps the two ad enums to fixed texts for event logging, each text spelled like its enumerator.
 */
#include "services/ad_events.hpp"

namespace Tarvel {

const char* EnumName(GameLoggerAdsType value) {
  switch (value) {
    case GameLoggerAdsType::INTERSTITIAL: return "INTERSTITIAL";
    case GameLoggerAdsType::REWARDED: return "REWARDED";
    case GameLoggerAdsType::REWARDED_INTER: return "REWARDED_INTER";
    case GameLoggerAdsType::OPEN_ADS: return "OPEN_ADS";
  }
  // Reached only by a number cast to the enum that matches no case; the result is then empty text,
  // not null.
  return "";
}

const char* EnumName(GameLoggerAdsState value) {
  switch (value) {
    case GameLoggerAdsState::SHOW: return "SHOW";
    case GameLoggerAdsState::COMPLETE: return "COMPLETE";
    case GameLoggerAdsState::FAIL: return "FAIL";
  }
  return "";
}

}  // namespace Tarvel
