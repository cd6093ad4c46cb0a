// ServerLogger: its life as a component, the session messages and the
// handlers of the server's replies. Its ILogger side and the requests are in
// server_logger_requests.cpp.
#include "telemetry/server_logger.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "platform/core/application.hpp"
#include "platform/core/log.hpp"
#include "platform/core/time.hpp"
#include "platform/json/json.hpp"
#include "platform/standins/attribution.hpp"
#include "services/remote_config_refresh.hpp"
#include "services/tarvel_config.hpp"
#include "telemetry/remote_pref.hpp"

namespace Tarvel {

using Core::Pref::RemotePref;

namespace {

int32_t ParseVersionPart(std::string_view part) {
  std::string_view digits = part;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || ec != std::errc() || ptr != end)
    throw std::invalid_argument("version part \"" + std::string(part) + "\" is not a 32-bit decimal number");
  return value;
}

std::vector<std::string_view> SplitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

// A reply for the log: a short excerpt of its JSON, without its access
// token (the log may be read by anyone holding the device or a bug report,
// and the token opens the player's account). Every line that shows server
// data goes through the same masking (engine::Log::Excerpt).
template <class T>
std::string Logged(const T& sc) {
  return engine::Log::Excerpt(engine::json::ToJson(sc));
}

}  // namespace

// --- start-up -----------------------------------------------------------------------

void ServerLogger::Init() { Init(engine::Application::version()); }

void ServerLogger::Init(const std::string& versionText) {
  engine::Log::Message("Init ServerLogger");
  ServerLogger* instance = Instance();
  if (!instance) return;
  instance->appId = TarvelConfig::CONFIG.tarvelAppId;
  instance->appVersion = GetAppVersion(versionText);
  engine::Log::Message("tesst2  " + std::to_string(TarvelConfig::CONFIG.tarvelAppId));
}

int32_t ServerLogger::GetAppVersion() { return GetAppVersion(engine::Application::version()); }

int32_t ServerLogger::GetAppVersion(const std::string& versionText) {
  const std::vector<std::string_view> parts = SplitAtDots(versionText);
  if (parts.size() == 2) return ParseVersionPart(parts[1]);
  if (ParseVersionPart(parts[0]) == 1) {
    if (parts.size() < 2) throw std::out_of_range("version \"" + versionText + "\" has no second part");
    return ParseVersionPart(parts[1]);
  }
  throw std::runtime_error("Version Code format invalid. You murst use format: 1.1, 1.2, 1.3, ...");
}

// --- component life -------------------------------------------------------------

void ServerLogger::Awake() {
  SocketConnection::Awake();
  s_instance = this;
  // Nothing but the introduction goes before the server has answered it.
  HoldEmits();
}

void ServerLogger::Start() {
  StartConnection();
  // One more start, counted even when the connection never comes. The
  // reports' new run number reaches the disk in the same commit.
  delivery_.Kept().BeginRun();
  RemotePref& pref = RemotePref::Instance();
  pref.LaunchCount += 1;
  pref.Save();
}

void ServerLogger::Update() {
  sessionTime += engine::Time::deltaTime();
  // The network's waits are in real time, whatever the game's pace.
  const auto now = std::chrono::steady_clock::now();
  if (isConnected && !introduced_) {
    if (introductionDeadline_ && now >= *introductionDeadline_) {
      RetryIntroductionLater("no answer to init_session in " + std::to_string(kIntroductionTimeout.count()) + " s");
    } else if (introduceAgainAt_ && now >= *introduceAgainAt_) {
      SendInitSession();
    }
  }
  delivery_.Update(now);
  AnswerOverdueRequests(now);
}

bool ServerLogger::AwaitingServer() const {
  if (!isConnected) return false;
  if (!introduced_) return true;
  return delivery_.InFlight() > 0 || (!delivery_.Retrying() && delivery_.Kept().Count() > 0);
}

// A trip to the background usually brings both notifications, so two
// messages; each carries the totals since the start.
void ServerLogger::OnApplicationFocus(bool focused) {
  if (!focused) SendGameSession();
}

void ServerLogger::OnApplicationPause(bool paused) {
  if (paused) SendGameSession();
}

void ServerLogger::OnApplicationQuit() {
  SendGameSession();
  SocketConnection::OnApplicationQuit();
}

void ServerLogger::AddGameSession(const std::vector<int32_t>* actions) {
  if (actions) sessionActions.insert(sessionActions.end(), actions->begin(), actions->end());
}

// --- sessions ------------------------------------------------------------------------

// Every connection, first or not, runs the connect handlers: the session is
// introduced, and everything else waits for the server's answer.
void ServerLogger::OnServerConnect(Socket& socket, const Packet& packet, const nlohmann::json& args) {
  SocketConnection::OnServerConnect(socket, packet, args);
  everConnected_ = true;
  HoldEmits();
  delivery_.Close();
  introduced_ = false;
  introductionBackoff_.Reset();
  SendInitSession();
}

void ServerLogger::OnServerDisconnect(Socket& socket, const Packet& packet, const nlohmann::json& args) {
  SocketConnection::OnServerDisconnect(socket, packet, args);
  HoldEmits();
  delivery_.Close();
  introduced_ = false;
  introductionDeadline_.reset();
  introduceAgainAt_.reset();
  AnswerPendingWithNothing();
}

// A failed connection attempt (the client reports it as an error).
void ServerLogger::OnError(Socket& socket, const Packet& packet, const nlohmann::json& args) {
  SocketConnection::OnError(socket, packet, args);
  firstAttemptFailed_ = true;
}

// The connect handlers have introduced the reconnection already: one
// CSInitSession per connection.
void ServerLogger::OnReconnect(Socket&, const Packet&, const nlohmann::json&) { isConnected = true; }

void ServerLogger::SendInitSession() {
  const RemotePref& pref = RemotePref::Instance();
  message::CSInitSession cs;
  cs.appId = appId;
  cs.accessToken = pref.AccessToken;
  cs.platform = 4;
  cs.properties = userProperties;
  cs.version = appVersion;
  cs.advertId = engine::standins::Attribution::GetAdid();
  cs.launchCount = pref.LaunchCount;
  cs.remoteConfigId = pref.RemoteConfigId;
  if (!packageName.empty()) cs.packageName = packageName;
  const uint64_t attempt = ++introductionAttempt_;
  introductionDeadline_ = std::chrono::steady_clock::now() + kIntroductionTimeout;
  introduceAgainAt_.reset();
  std::weak_ptr<ServerLogger*> self = self_;
  EmitOnCurrentConnection(std::string(EventIOOf<message::CSInitSession>().Name),
                          nlohmann::json::array({JsonEncoder::Payload(cs)}),
                          [self, attempt](const nlohmann::json& ackArgs) {
                            if (auto alive = self.lock()) (*alive)->OnIntroductionAnswer(attempt, ackArgs);
                          });
}

void ServerLogger::OnIntroductionAnswer(uint64_t attempt, const nlohmann::json& ackArgs) {
  if (attempt != introductionAttempt_ || !isConnected || introduced_) return;
  if (auto refusal = ReportDelivery::Refusal(ackArgs)) {
    RetryIntroductionLater("the server refused init_session (" + engine::Log::Excerpt(*refusal, 200) + ")");
    return;
  }
  introduced_ = true;
  introductionDeadline_.reset();
  introductionBackoff_.Reset();
  // The kept reports first: they were made before what waits at the gate,
  // and a request answered after them sees them (a board after the best
  // height it ranks).
  delivery_.Open([this](const std::string& eventName, nlohmann::json args, engine::net::DocumentAckCallback ack) {
    EmitOnCurrentConnection(eventName, args, std::move(ack));
  });
  ReleaseHeldEmits();
}

void ServerLogger::RetryIntroductionLater(const std::string& why) {
  ++introductionAttempt_;  // a late answer to the failed attempt changes nothing
  introductionDeadline_.reset();
  firstAttemptFailed_ = true;
  const auto delay = introductionBackoff_.Next();
  introduceAgainAt_ = std::chrono::steady_clock::now() + delay;
  engine::Log::Error("ServerLogger: " + why + "; introducing the connection again in " + std::to_string(delay.count()) +
                     " ms, nothing else is sent meanwhile");
}

void ServerLogger::OnInitSession(const message::SCInitSession& sc) {
  RemotePref& pref = RemotePref::Instance();
  pref.AccessToken = sc.accessToken;
  pref.UserInfo = sc.userInfo;
  pref.Save();
  engine::Log::Message("OnInitSession: " + Logged(sc));
}

void ServerLogger::SendGameSession() {
  message::CSGameSession cs;
  cs.sessionId = sessionId;
  cs.actions = sessionActions;
  cs.sessionTime = sessionTime;
  cs.launchCount = RemotePref::Instance().LaunchCount;
  Report(std::string(EventIOOf<message::CSGameSession>().Name), engine::json::ToJson(cs));
}

void ServerLogger::OnGameSession(const message::SCGameSession& sc) {
  engine::Log::Message("ServerLogger: OnGameSession, sessionId=" + engine::Log::Excerpt(sc.id.value_or(""), 128));
  sessionId = sc.id;
}

// --- replies ------------------------------------------------------------------------

void ServerLogger::ReceiveLeaderBoard(const message::SCLeaderBoard& sc) {
  OnLeaderBoard.Raise(sc);
  engine::Log::Message("ReceiveLeaderBoard: " + Logged(sc));
}

void ServerLogger::ReceiveMyRank(const message::SCMyRank& sc) {
  OnMyRank.Raise(sc);
  engine::Log::Message("ReceiveMyRank: " + Logged(sc));
}

void ServerLogger::ReceiveRankNotify(const message::SCRankNotify& sc) {
  OnRankNotify.Raise(sc);
  engine::Log::Message("ReceiveRankNotify: " + Logged(sc));
}

void ServerLogger::ReceiveUpdateRank(const message::SCUpdateRank& sc) {
  OnUpdateRank.Raise(sc);
  engine::Log::Message("ReceiveUpdateRank: " + Logged(sc));
}

void ServerLogger::ReceiveRangeBoard(const message::SCRangeBoard& sc) {
  OnRangeBoard.Raise(sc);
  engine::Log::Message("ReceiveRangeBoard: " + Logged(sc));
}

void ServerLogger::ReceiveUserInfo(const message::SCUserInfo& sc) {
  OnUserInfo.Raise(sc);
  engine::Log::Message("ReceiveUserInfo: " + Logged(sc));
}

void ServerLogger::OnRemoteConfigUpdated(const RemoteConfigUpdated& message) {
  RemoteConfigRefresh::Pushed(message.version);
}

// Here, not in the header: the message is the remote-config component's.
TARVEL_SOCKET_HANDLER_EVENT(ServerLogger, OnRemoteConfigUpdated, "remote_config_updated");

}  // namespace Tarvel
