// The game-server client. It opens its connection when it first becomes
// active, introduces the installation with CSInitSession on every connect and
// reconnect, keeps the server's access token and player record in RemotePref,
// reports play time (CSGameSession) when the application loses focus or is
// paused, forwards analytics events as "log" messages (its ILogger side), and
// sends property updates, leaderboard requests and player look-ups, whose
// replies it hands to the listeners of its reply events.
//
// It sits on the SDK's scene object with TarvelLogger and AdjustLogger; the
// scene data sets serverAddress, autoConnect and userProperties. Main thread.
//
// Every connection is introduced before anything else goes on it: the client
// sends CSInitSession (with an acknowledgement) and keeps everything else --
// reports and requests alike -- until the server has answered it. A refused
// introduction, or one not answered within kIntroductionTimeout, is tried
// again after a backoff (1 s doubling up to 30 s, with jitter). Each
// connection, the first and every reconnection, is introduced once.
//
// Reports -- "log" events, CSGameSession, CSUpdateProperty -- go through the
// durable outbox (outbox.hpp, report_delivery.hpp): kept in the store from
// the moment they are made, sent once the connection is introduced in the
// order they were made (this run's and earlier runs'), and erased once the
// server has acknowledged them; the server stores each report's id once
// (docs/services.md). Requests that wait for a reply (leaderboards,
// look-ups) wait in SocketConnection's gate while the connection is not
// introduced, in this run only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/signal.hpp"
#include "telemetry/event_cache.hpp"
#include "platform/net/backoff.hpp"
#include "telemetry/report_delivery.hpp"
#include "telemetry/game_server_messages.hpp"
#include "telemetry/i_logger.hpp"
#include "telemetry/socket_connection.hpp"
#include "telemetry/socket_handlers.hpp"

namespace Tarvel {

namespace message = ::com::tarvel::sdk::message;

struct RemoteConfigUpdated;  // services/remote_config_refresh.hpp

class ServerLogger : public SocketConnection, public ILogger {
 public:
  // The client in force, or null.
  static ServerLogger* Instance() { return s_instance.Get(); }

  std::vector<int32_t> sessionActions;
  float sessionTime = 0;
  std::optional<std::string> sessionId;
  int32_t appVersion = 1;
  int32_t appId = 1;
  // The game's package id in the introduction; empty: the build's
  // (Application::identifier).
  std::string packageName;
  std::vector<std::string> userProperties;
  // One signal per kind of reply, raised for every reply of the kind,
  // whichever request caused it. The SDK's own requests do not listen here:
  // each gets its own reply through its acknowledgement (Ask*).
  engine::Signal<ServerLogger, message::SCLeaderBoard> OnLeaderBoard;
  engine::Signal<ServerLogger, message::SCMyRank> OnMyRank;
  engine::Signal<ServerLogger, message::SCRangeBoard> OnRangeBoard;
  engine::Signal<ServerLogger, message::SCRankNotify> OnRankNotify;
  engine::Signal<ServerLogger, message::SCUpdateRank> OnUpdateRank;
  engine::Signal<ServerLogger, message::SCUserInfo> OnUserInfo;

  // The start-up's step: appId from the build configuration, appVersion from
  // the application's version (or `versionText`). Raises what GetAppVersion
  // raises.
  static void Init();
  static void Init(const std::string& versionText);
  // The version code: of "a.b" the b; of "1.b.c..." the b. Anything else
  // raises "Version Code format invalid. ..."; a part that is not a decimal
  // number raises std::invalid_argument.
  static int32_t GetAppVersion();
  static int32_t GetAppVersion(const std::string& versionText);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focused) override;
  void OnApplicationPause(bool paused) override;
  // A quit is reported as a phone's pause before its kill would be: the
  // session goes (kept in the outbox until the server has it).
  void OnApplicationQuit() override;
  void OnServerConnect(Socket& socket, const Packet& packet, const nlohmann::json& args) override;
  void OnReconnect(Socket& socket, const Packet& packet, const nlohmann::json& args) override;
  void OnServerDisconnect(Socket& socket, const Packet& packet, const nlohmann::json& args) override;
  void OnError(Socket& socket, const Packet& packet, const nlohmann::json& args) override;

  // Appends game action codes to the next CSGameSession; null is ignored.
  void AddGameSession(const std::vector<int32_t>* actions);

  // Handlers of the server's messages.
  void OnInitSession(const message::SCInitSession& sc);
  void OnGameSession(const message::SCGameSession& sc);
  void ReceiveLeaderBoard(const message::SCLeaderBoard& sc);
  void ReceiveMyRank(const message::SCMyRank& sc);
  void ReceiveRankNotify(const message::SCRankNotify& sc);
  void ReceiveUpdateRank(const message::SCUpdateRank& sc);
  void ReceiveRangeBoard(const message::SCRangeBoard& sc);
  void ReceiveUserInfo(const message::SCUserInfo& sc);
  // remote_config_updated {version}: a publish on the game server.
  void OnRemoteConfigUpdated(const RemoteConfigUpdated& message);

  // ILogger. Log drops, silently, events without parameters or with an odd
  // number of elements, and leaves out pairs with an absent key or value; a
  // repeated key (or the key "event") raises std::invalid_argument.
  void Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) override;
  void LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                    const std::optional<ObjectArray>& otherParameters) override;
  void LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
              const std::optional<std::string>& receipt, const std::optional<ObjectArray>& otherParameters) override;

  // Nothing without pairs; a repeated key or an odd number of elements
  // raises std::invalid_argument.
  void UpdateProperty(const std::optional<ObjectArray>& keyValues);
  void UpdateProperty(const message::TextArray& properties, const std::optional<ObjectArray>& keyValues);
  void GetLeaderBoard(int32_t leaderBoardId, int32_t from, int32_t to, const message::TextArray& properties);
  void GetMyRank(int32_t leaderBoardId, int32_t above, int32_t below, const message::TextArray& properties);
  void FetchRank(int32_t leaderBoardId, const std::optional<std::string>& userId);
  void GetRangeBoard(int32_t leaderBoardId, double startScore, bool startScoreInclusive, double endScore,
                     bool endScoreInclusive, int32_t offset, int32_t count, const message::TextArray& properties);
  void GetUserInfo(const std::optional<std::string>& userId, const message::TextArray& properties);

  // Requests whose reply is the acknowledgement of their own emit (the SDK's
  // requests, tarvel_sdk_requests.cpp): `answer` runs exactly once, with
  // the request's own reply, or with null when the client is offline (at
  // once), the server refused it ({error}) or sent what is no reply, no
  // reply came within replyTimeout (kReplyTimeout), or the link went first. It is dropped
  // once it has run. A request made while the first connection is being
  // made, or a connection introduced, waits for that.
  static constexpr std::chrono::seconds kReplyTimeout{10};
  std::chrono::milliseconds replyTimeout = kReplyTimeout;
  template <class Reply>
  using Answer = std::function<void(const Reply*)>;
  void AskLeaderBoard(int32_t leaderBoardId, int32_t from, int32_t to, const message::TextArray& properties,
                      Answer<message::SCLeaderBoard> answer);
  void AskMyRank(int32_t leaderBoardId, int32_t above, int32_t below, const message::TextArray& properties,
                 Answer<message::SCMyRank> answer);
  void AskUserInfo(const std::optional<std::string>& userId, const message::TextArray& properties,
                   Answer<message::SCUserInfo> answer);
  // Requests sent and not answered yet.
  size_t PendingRequests() const { return pendingRequests_.size(); }
  // Whether a request now would be answered at once with null: not
  // connected, and an attempt failed or a connection was lost.
  bool IsOffline() const { return !isConnected && (firstAttemptFailed_ || everConnected_); }

  // An introduction not answered in this time is tried again.
  static constexpr std::chrono::seconds kIntroductionTimeout{10};
  // The connection is up and the server has answered its CSInitSession.
  bool IsIntroduced() const { return introduced_; }
  // The first connection attempt has an outcome: the connection was
  // introduced, or an attempt failed (refused, unreachable, timed out, an
  // introduction refused or not answered in time).
  bool FirstAttemptSettled() const { return introduced_ || firstAttemptFailed_; }
  // Something sent or to be sent on the connection up now waits for the
  // server: an introduction, reports in flight or kept.
  bool AwaitingServer() const;
  ReportDelivery& Reports() { return delivery_; }

 private:
  void SendInitSession();
  void OnIntroductionAnswer(uint64_t attempt, const nlohmann::json& ackArgs);
  void RetryIntroductionLater(const std::string& why);
  void SendGameSession();
  template <class Reply, class Request>
  void Ask(const Request& cs, Answer<Reply> answer);
  void OnRequestAnswer(uint64_t id, const nlohmann::json* ackArgs);
  // Every request still waiting gets its null answer (the link went).
  void AnswerPendingWithNothing();
  void AnswerOverdueRequests(std::chrono::steady_clock::time_point now);
  // Keeps a report in the outbox; it goes once the connection is introduced.
  void Report(const std::string& eventName, const std::string& payload);
  // A request goes after the reports made before it (a board after the best
  // height it ranks).
  void BeforeEmit() override { delivery_.SendHeld(); }

  ReportDelivery delivery_;
  bool introduced_ = false;
  bool firstAttemptFailed_ = false;
  bool everConnected_ = false;
  struct PendingRequest {
    std::chrono::steady_clock::time_point deadline;
    std::function<void(const nlohmann::json* ackArgs)> answer;  // null: no reply
  };
  std::map<uint64_t, PendingRequest> pendingRequests_;
  uint64_t lastRequest_ = 0;
  uint64_t introductionAttempt_ = 0;  // answers of an earlier attempt are stale
  std::optional<std::chrono::steady_clock::time_point> introductionDeadline_;
  std::optional<std::chrono::steady_clock::time_point> introduceAgainAt_;
  engine::net::Backoff introductionBackoff_{{std::chrono::milliseconds(1000), std::chrono::milliseconds(30000), 2.0, 0.5}};
  std::shared_ptr<ServerLogger*> self_ = std::make_shared<ServerLogger*>(this);

  static inline engine::ProcessLocal<engine::Ref<ServerLogger>> s_instance{};
};

TARVEL_SOCKET_HANDLER(ServerLogger, OnInitSession);
TARVEL_SOCKET_HANDLER(ServerLogger, OnGameSession);
TARVEL_SOCKET_HANDLER(ServerLogger, ReceiveLeaderBoard);
TARVEL_SOCKET_HANDLER(ServerLogger, ReceiveMyRank);
TARVEL_SOCKET_HANDLER(ServerLogger, ReceiveRankNotify);
TARVEL_SOCKET_HANDLER(ServerLogger, ReceiveUpdateRank);
TARVEL_SOCKET_HANDLER(ServerLogger, ReceiveRangeBoard);
TARVEL_SOCKET_HANDLER(ServerLogger, ReceiveUserInfo);

}  // namespace Tarvel
