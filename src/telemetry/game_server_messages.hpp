// The messages exchanged with the game server. Each travels as one socket.io
// event whose name is its class's EventIO and whose single argument is the
// message as a JSON object: the members below, in this order, every one
// written, absent texts, arrays, maps and records as null. CS messages go to
// the server, SC messages come from it; a request and its reply share a name.
// Reading matches keys by name (exactly, else ignoring case), ignores unknown
// keys and leaves missing ones at their defaults (platform/json).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.hpp"
#include "platform/json/record.hpp"
#include "telemetry/event_io.hpp"
#include "telemetry/user_info.hpp"

namespace com::tarvel::sdk::message {

using TextArray = std::optional<std::vector<std::string>>;

class Events {
 public:
  static constexpr const char* INIT_SESSION = "init_session";
  // A JSON object of texts built by ServerLogger::Log; no message class.
  static constexpr const char* LOG = "log";
  static constexpr const char* GAME_SESSION = "game_session";
  static constexpr const char* UPDATE_PROPERTY = "update_property";
  static constexpr const char* LEADER_BOARD = "leader_board";
  static constexpr const char* MY_RANK = "my_rank";
  static constexpr const char* FETCH_RANK = "fetch_rank";
  static constexpr const char* RANK_NOTIFY = "rank_notify";
  static constexpr const char* UPDATE_RANK = "update_rank";
  static constexpr const char* RANGE_BOARD = "range_board";
  static constexpr const char* USER_INFO = "user_info";
};

// --- client to server -------------------------------------------------------

// Sent on every connect and reconnect.
class CSInitSession {
 public:
  // Takes the device's time zone and the application's package identifier.
  CSInitSession();

  std::optional<std::string> accessToken;
  int32_t platform = 0;
  int32_t version = 0;
  std::optional<std::string> timeZone;
  std::optional<std::string> advertId;
  int32_t remoteConfigId = 0;
  int32_t launchCount = 0;
  std::optional<std::string> packageName;
  int32_t appId = 0;
  TextArray properties;
};
TARVEL_JSON_RECORD(CSInitSession, accessToken, platform, version, timeZone, advertId, remoteConfigId, launchCount,
                   packageName, appId, properties)
TARVEL_EVENT_IO(CSInitSession, Events::INIT_SESSION)

class CSGameSession {
 public:
  float sessionTime = 0;
  int32_t launchCount = 0;
  std::optional<std::string> sessionId;
  std::optional<std::vector<int32_t>> actions;
};
TARVEL_JSON_RECORD(CSGameSession, sessionTime, launchCount, sessionId, actions)
TARVEL_EVENT_IO(CSGameSession, Events::GAME_SESSION)

class CSUpdateProperty {
 public:
  // A JSON object of texts, in the order the pairs were added.
  engine::json::Value keyValues = engine::json::Value::object();
  TextArray properties;
};
TARVEL_JSON_RECORD(CSUpdateProperty, keyValues, properties)
TARVEL_EVENT_IO(CSUpdateProperty, Events::UPDATE_PROPERTY)

class CSLeaderBoard {
 public:
  int32_t leaderBoardId = 0;
  int32_t from = 0;
  int32_t to = 0;
  TextArray properties;
};
TARVEL_JSON_RECORD(CSLeaderBoard, leaderBoardId, from, to, properties)
TARVEL_EVENT_IO(CSLeaderBoard, Events::LEADER_BOARD)

class CSMyRank {
 public:
  int32_t leaderBoardId = 0;
  int32_t above = 0;
  int32_t below = 0;
  TextArray properties;
};
TARVEL_JSON_RECORD(CSMyRank, leaderBoardId, above, below, properties)
TARVEL_EVENT_IO(CSMyRank, Events::MY_RANK)

class CSFetchRank {
 public:
  int32_t leaderBoardId = 0;
  std::optional<std::string> userId;
};
TARVEL_JSON_RECORD(CSFetchRank, leaderBoardId, userId)
TARVEL_EVENT_IO(CSFetchRank, Events::FETCH_RANK)

class CSRangeBoard {
 public:
  int32_t leaderBoardId = 0;
  double startScore = 0;
  bool startScoreInclusive = false;
  double endScore = 0;
  bool endScoreInclusive = false;
  int32_t offset = 0;
  int32_t count = 0;
  TextArray properties;
};
TARVEL_JSON_RECORD(CSRangeBoard, leaderBoardId, startScore, startScoreInclusive, endScore, endScoreInclusive, offset,
                   count, properties)
TARVEL_EVENT_IO(CSRangeBoard, Events::RANGE_BOARD)

class CSUserInfo {
 public:
  // Absent: the player himself.
  std::optional<std::string> userId;
  TextArray properties;
};
TARVEL_JSON_RECORD(CSUserInfo, userId, properties)
TARVEL_EVENT_IO(CSUserInfo, Events::USER_INFO)

// --- server to client -------------------------------------------------------

class SCInitSession {
 public:
  std::optional<std::string> accessToken;
  std::optional<UserInfo> userInfo;
};
TARVEL_JSON_RECORD(SCInitSession, accessToken, userInfo)
TARVEL_EVENT_IO(SCInitSession, Events::INIT_SESSION)

class SCGameSession {
 public:
  std::optional<std::string> id;
};
TARVEL_JSON_RECORD(SCGameSession, id)
TARVEL_EVENT_IO(SCGameSession, Events::GAME_SESSION)

class SCLeaderBoard {
 public:
  std::optional<std::vector<UserInfo>> userInfos;
  int32_t leaderBoardId = 0;
};
TARVEL_JSON_RECORD(SCLeaderBoard, userInfos, leaderBoardId)
TARVEL_EVENT_IO(SCLeaderBoard, Events::LEADER_BOARD)

class SCMyRank {
 public:
  std::optional<std::vector<UserInfo>> userInfos;
  int32_t leaderBoardId = 0;
};
TARVEL_JSON_RECORD(SCMyRank, userInfos, leaderBoardId)
TARVEL_EVENT_IO(SCMyRank, Events::MY_RANK)

class SCRangeBoard {
 public:
  std::optional<std::vector<UserInfo>> userInfos;
  int32_t leaderBoardId = 0;
  int32_t offset = 0;
  int32_t count = 0;
};
TARVEL_JSON_RECORD(SCRangeBoard, userInfos, leaderBoardId, offset, count)
TARVEL_EVENT_IO(SCRangeBoard, Events::RANGE_BOARD)

class SCRankNotify {
 public:
  int64_t rankBelowFrom = 0;
  int64_t rankBelowTo = 0;
  std::optional<UserInfo> below;
  std::optional<UserInfo> above;
  int64_t rankAboveFrom = 0;
  int64_t rankAboveTo = 0;
  int32_t leaderBoardId = 0;
};
TARVEL_JSON_RECORD(SCRankNotify, rankBelowFrom, rankBelowTo, below, above, rankAboveFrom, rankAboveTo, leaderBoardId)
TARVEL_EVENT_IO(SCRankNotify, Events::RANK_NOTIFY)

class SCUpdateRank {
 public:
  std::optional<std::string> id;
  int64_t rank = 0;
  int64_t total = 0;
  int32_t leaderBoardId = 0;
};
TARVEL_JSON_RECORD(SCUpdateRank, id, rank, total, leaderBoardId)
TARVEL_EVENT_IO(SCUpdateRank, Events::UPDATE_RANK)

class SCUserInfo {
 public:
  std::optional<UserInfo> userInfo;
  std::optional<std::string> userId;
};
TARVEL_JSON_RECORD(SCUserInfo, userInfo, userId)
TARVEL_EVENT_IO(SCUserInfo, Events::USER_INFO)

}  // namespace com::tarvel::sdk::message
