// The SDK's static facade, its event-logging side: the producers that turn
// advertising and play results into "log_ads" / "log_play" events for every
// back-end of TarvelLogger, with the extra analytics and attribution events
// of the advertising ones, and the static state they share with the SDK
// start-up (the install time and the initialized flag, both set there).
// Main thread only: the producers read the engine's unscaled clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/process_state.hpp"
#include "telemetry/any_value.hpp"

namespace com::tarvel::sdk::message {
class SCLeaderBoard;
class SCMyRank;
class SCUserInfo;
}  // namespace com::tarvel::sdk::message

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
  static inline engine::ProcessLocal<float> timeInstall{0};
  // Opens the producers once the whole SDK start-up has run.
  static inline engine::ProcessLocal<bool> isInitialized{false};

  // Both producers drop a call made less than 3 seconds of unscaled time
  // after their previous accepted one, extra events included.
  static void LogAds(GameLoggerAdsType adsType, GameLoggerAdsState state, const std::string& placement,
                     const std::optional<ObjectArray>& keyValues);
  static void LogPlay(GameLoggerLevelPlayState state, const std::optional<ObjectArray>& keyValues);
  static void LogIAP(double localizedPrice, const std::string& isoCurrencyCode);
  // A game's own event (its economy: a sale, a purchase, an upgrade...) to
  // every back-end, as "log_ads" and "log_play" go, but never dropped for
  // coming soon after another: each one is a fact the studio counts.
  // Nothing before the SDK start-up has run.
  static void LogGameEvent(const std::string& eventName, const ObjectArray& parameters);

  // The SDK start-up, run once by the splash scene (tarvel_sdk_startup.cpp).
  static void RuntimeInit();

  // Game-server requests over ServerLogger::Instance() (tarvel_sdk_requests.cpp).
  // Before the start-up has completed a callback is answered at once with
  // null and nothing is sent. Otherwise a callback runs exactly once: with
  // its own request's reply, or with null when offline, refused, or not
  // answered within 10 s (ServerLogger::Ask*); then it is dropped.
  using Keys = std::optional<std::vector<std::string>>;
  template <class Reply>
  using ReplyCallback = std::function<void(const Reply*)>;
  static void UpdateUserInfo(const ObjectArray& keyValues);
  static void GetMyUserInfo(const Keys& keys, ReplyCallback<com::tarvel::sdk::message::SCUserInfo> callback);
  static void GetUserInfo(const std::optional<std::string>& userId, const Keys& keys,
                          ReplyCallback<com::tarvel::sdk::message::SCUserInfo> callback);
  static void GetTopRank(int32_t boardId, int32_t numRow, const Keys& keys,
                         ReplyCallback<com::tarvel::sdk::message::SCLeaderBoard> callback);
  static void GetNearbyMyRank(int32_t boardId, int32_t numAbove, int32_t numBelow, const Keys& keys,
                              ReplyCallback<com::tarvel::sdk::message::SCMyRank> callback);
  static void GetMyRank(int32_t boardId, const Keys& keys, ReplyCallback<com::tarvel::sdk::message::SCMyRank> callback);

 private:
  static bool Throttled(float& lastTime);

  static inline engine::ProcessLocal<float> lastTimeLogAds{0};
  static inline engine::ProcessLocal<float> lastTimeLogPlay{0};
};

}  // namespace Tarvel
