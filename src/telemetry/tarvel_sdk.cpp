/*
 * Turns ad and play results, and a game's own events, into flat name/value lists and passes them
 * to the back-ends of TarvelLogger. Each producer first checks that start-up has completed; the ad
 * and play ones then pass a time window kept in a separate stamp for each. Selected ad events also
 * go to Firebase and, when attribution runs, to Adjust, while purchases go to Adjust alone.
 */
#include "telemetry/tarvel_sdk.hpp"

#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "services/firebase_manager.hpp"
#include "telemetry/adjust_manager.hpp"
#include "telemetry/tarvel_logger.hpp"

namespace Tarvel {

namespace {

constexpr float kLogWindowSeconds = 3;

// The member's name with its first character upper-cased: the names are
// upper case already, so this is the name itself.
std::string DisplayName(const char* name) {
  std::string out(name);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

void LogToEveryBackEnd(const std::string& eventName, const ObjectArray& parameters) {
  TarvelLogger* logger = TarvelLogger::Instance();
  if (!logger) {
    engine::Log::Error("TarvelSdk: no TarvelLogger in the scene; " + eventName + " is not logged");
    return;
  }
  logger->Log(eventName, parameters);
}

}  // namespace

const char* EnumName(GameLoggerLevelPlayState value) {
  switch (value) {
    case GameLoggerLevelPlayState::PLAY: return "PLAY";
    case GameLoggerLevelPlayState::WIN: return "WIN";
    case GameLoggerLevelPlayState::LOSE: return "LOSE";
  }
  // Reached only by a value cast from outside the enumerators; DisplayName accepts the empty name.
  return "";
}

bool TarvelSdk::Throttled(float& lastTime) {
  const float now = engine::Time::unscaledTime();
  // A dropped call leaves the stamp alone, so repeated calls cannot extend the window: after one
  // accepted at 10.0, 12.9 is dropped and 13.0 passes. The stamps start at 0, so calls before 3
  // seconds on the clock are dropped too.
  if (now - lastTime < kLogWindowSeconds) return true;
  lastTime = now;
  return false;
}

void TarvelSdk::LogAds(GameLoggerAdsType adsType, GameLoggerAdsState state, const std::string& placement,
                       const std::optional<ObjectArray>& keyValues) {
  // The flag is tested first, so a call before start-up does not use up the window. One stamp
  // serves every ad type and state.
  if (!isInitialized || Throttled(lastTimeLogAds)) return;
  ObjectArray parameters = keyValues.value_or(ObjectArray{});
  parameters.insert(parameters.end(), {"type", DisplayName(EnumName(adsType)), "state",
                                       DisplayName(EnumName(state)), "placement", placement});
  // An error raised by a back-end leaves here, skipping the extra events below with the window
  // already taken.
  LogToEveryBackEnd("log_ads", parameters);

  if (adsType == GameLoggerAdsType::INTERSTITIAL && state == GameLoggerAdsState::SHOW) {
    FirebaseManager::Log("ad_show_interstitial");
    if (withAttribution) AdjustManager::ShowInterstitial();
  } else if (adsType == GameLoggerAdsType::REWARDED && state == GameLoggerAdsState::SHOW) {
    FirebaseManager::Log("ad_show_rewarded");
    if (withAttribution) AdjustManager::ShowRewarded();
  } else if (adsType == GameLoggerAdsType::REWARDED && state == GameLoggerAdsState::COMPLETE) {
    FirebaseManager::Log("ad_complete_rewarded");
    if (withAttribution) AdjustManager::CompleteRewarded();
  }
}

void TarvelSdk::LogPlay(GameLoggerLevelPlayState state, const std::optional<ObjectArray>& keyValues) {
  if (!isInitialized || Throttled(lastTimeLogPlay)) return;
  ObjectArray parameters = keyValues.value_or(ObjectArray{});
  parameters.insert(parameters.end(), {"state", DisplayName(EnumName(state))});
  LogToEveryBackEnd("log_play", parameters);
}

void TarvelSdk::LogGameEvent(const std::string& eventName, const ObjectArray& parameters) {
  if (!isInitialized) return;
  LogToEveryBackEnd(eventName, parameters);
}

void TarvelSdk::LogIAP(double localizedPrice, const std::string& isoCurrencyCode) {
  if (isInitialized && withAttribution) AdjustManager::LogIAPRevenue(localizedPrice, isoCurrencyCode);
}

}  // namespace Tarvel
