// The remotely tunable parameters of the game and of the ad pacing. CONFIG
// holds the built-in defaults until FirebaseManager::LoadRemoteConfig
// replaces it, once per run, on the main thread; readers go through CONFIG at
// the moment of use. Durations are seconds unless the name says otherwise.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "platform/core/process_state.hpp"
#include "platform/json/record.hpp"

namespace Tarvel {

class RemoteConfig {
 public:
  int32_t appVersion = 0;
  int32_t minLevelToShowInterstitial = 0;
  float timeStartToShowInterstitial = 60;
  float timeBetweenShowInterstitial = 30;
  int64_t minLevelToShowBanner = 0;
  float timeStartToShowBanner = 0;
  int64_t maxPriceCoinToGetSkinByRewarded = 300000;
  int64_t timeToCheckShowInterstitialInGame = 60;
  int64_t timeX2Speed = 120;
  int64_t timeAutoClick = 120;
  int64_t timeToCheckShowPopupOffer = 90;
  int64_t minCoinToShowPopupOffer = 500;
  // The most time away that the strength for it counts, in minutes; 0 grants
  // nothing for time away.
  int64_t offlineMaxMinutes = 120;

  static engine::ProcessLocal<RemoteConfig> CONFIG;
};

inline engine::ProcessLocal<RemoteConfig> RemoteConfig::CONFIG{};

TARVEL_JSON_RECORD(RemoteConfig, appVersion, minLevelToShowInterstitial, timeStartToShowInterstitial,
                   timeBetweenShowInterstitial, minLevelToShowBanner, timeStartToShowBanner,
                   maxPriceCoinToGetSkinByRewarded, timeToCheckShowInterstitialInGame, timeX2Speed, timeAutoClick,
                   timeToCheckShowPopupOffer, minCoinToShowPopupOffer, offlineMaxMinutes)

// Remote values that do not make a RemoteConfig: the record in force stays.
class RemoteConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Tarvel
