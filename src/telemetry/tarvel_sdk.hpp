// The SDK's static facade, its event-logging side: the producers that turn
// advertising and play results into "log_ads" / "log_play" events for every
// back-end of TarvelLogger, with the extra analytics and attribution events
// of the advertising ones, and the static state they share with the SDK
// start-up (Sdk::Start: the install time and the initialized flag, both
// set there).
// Main thread only: the producers read the engine's unscaled clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/process_state.hpp"
#include "platform/core/signal.hpp"
#include "services/ad_events.hpp"
#include "services/any_value.hpp"

namespace com::tarvel::sdk::message {
class SCLeaderBoard;
class SCMyRank;
class SCRankNotify;
class SCUserInfo;
}  // namespace com::tarvel::sdk::message

namespace Tarvel {

enum class GameLoggerLevelPlayState : int32_t { PLAY = 0, WIN = 1, LOSE = 2 };

const char* EnumName(GameLoggerLevelPlayState value);

class TarvelSdk {
 public:
  TarvelSdk() = delete;

  // Seconds since 1970 of the application's first start, as a 32-bit float:
  // at present-day values it holds only multiples of 128 seconds. The
  // start-up hands it to the ad facade (ConnectAdFacade).
  static inline engine::ProcessLocal<float> timeInstall{0};
  // Opens the producers once the whole SDK start-up has run.
  static inline engine::ProcessLocal<bool> isInitialized{false};
  // Whether the attribution service runs: a game started without it
  // (SdkServices::attribution) tracks no attribution events.
  static inline engine::ProcessLocal<bool> withAttribution{true};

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

  // The start-up's steps of its own (tarvel_sdk_startup.cpp; the whole
  // start is Sdk::Start, sdk_start.hpp). The install time: the first
  // start's, kept in the store for good.
  static void EstablishTimeInstall();
  // Gives the ad facade (below this layer) the install time and LogAds as
  // the log of its ads; the start-up does it.
  static void ConnectAdFacade();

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

  // The game server as a game sees it, without its client (tarvel_sdk_requests.cpp).
  // Open: the start-up has completed and the client exists, so a report is
  // kept (in the outbox) and a request sent or answered.
  static bool IsOpen();
  // Open and connected now.
  static bool IsOnline();
  // The server's rank notices (a player passed, or passed by, this one), for
  // as long as the connection is kept; an empty connection when not open.
  [[nodiscard]] static engine::Connection OnRankNotify(
      std::function<void(const com::tarvel::sdk::message::SCRankNotify&)> handler);

  // Bounded waits for the game server in real time, running the main-thread
  // queue (the client's deliveries) meanwhile (tarvel_sdk_waits.cpp). They
  // need no completed start-up, only the client.
  enum class Wait {
    Nothing,   // no client, or it makes no connection: nothing to wait for
    Answered,  // what was waited for came
    TimedOut,  // the budget was spent first
  };
  // For the first connection attempt's outcome (introduced, or failed).
  static Wait WaitForFirstConnection(std::chrono::steady_clock::duration budget);
  // For the server to acknowledge what it was sent and what is kept for it.
  static Wait WaitForServer(std::chrono::steady_clock::duration budget);
  // Reports kept for the server (this run's and earlier runs'), 0 without a client.
  static size_t KeptReports();

 private:
  static bool Throttled(float& lastTime);

  static inline engine::ProcessLocal<float> lastTimeLogAds{0};
  static inline engine::ProcessLocal<float> lastTimeLogPlay{0};
};

}  // namespace Tarvel
