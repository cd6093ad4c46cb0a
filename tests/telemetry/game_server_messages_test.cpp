// The wire form of the game-server messages, the player record's readers and
// the version code, as tables.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "harness.hpp"
#include "platform/json/json.hpp"
#include "telemetry/game_server_messages.hpp"
#include "telemetry/json_encoder.hpp"
#include "telemetry/server_logger.hpp"

using namespace com::tarvel::sdk::message;
using engine::json::FromJson;
using engine::json::ToJson;

namespace {

// Holds finished strings instead of the message, so that messages of different types fit in one
// table.
struct WireCase {
  std::string eventName;  // the class's EventIO
  std::string json;
  std::string expectedEvent;
  std::string expectedJson;
};

// Takes the event name from the message's type and writes the JSON at once, so later changes to
// the message do not reach the case.
template <class T>
WireCase Wire(const char* expectedEvent, const T& message, std::string expectedJson) {
  return {std::string(Tarvel::EventIOOf<T>().Name), ToJson(message), expectedEvent, std::move(expectedJson)};
}

UserInfo Player(std::string id, int32_t rank, std::map<std::string, std::string> properties) {
  UserInfo u;
  u.id = std::move(id);
  u.rank = rank;
  // The country is fixed and appears in the expected text of the rank_notify case.
  u.country = "VN";
  u.properties = std::move(properties);
  return u;
}

}  // namespace

TEST(GameServerMessages, EveryMessageIsWrittenWithItsKeysInOrderAndAbsentValuesAsNull) {
  testsupport::Harness h;  // the application facts CSInitSession reads
  // The zone and package are asked for, not spelled out, so the expected text holds on a machine
  // in any time zone.
  const std::string zone = engine::Application::timeZoneName();
  const std::string package = engine::Application::identifier();

  CSInitSession init;
  init.accessToken = "tok";
  init.platform = 4;
  init.version = 3;
  init.advertId = "ad-1";
  init.remoteConfigId = 0;
  init.launchCount = 1;
  init.appId = 7;
  init.properties = std::vector<std::string>{"bestHeightFt"};
  CSGameSession session;
  // The float has to come out as 12.3; widened to a double first, it would print as
  // 12.300000190734863.
  session.sessionTime = 12.3f;
  session.launchCount = 2;
  session.actions = std::vector<int32_t>{1, 2};
  CSUpdateProperty update;
  // Added as z, then a, and expected in that order: the map keeps the order of insertion and does
  // not sort.
  update.keyValues["z"] = "1";
  update.keyValues["a"] = "2";
  CSRangeBoard range;
  range.startScore = 1.5;
  range.endScoreInclusive = true;
  range.count = 10;
  SCRankNotify notify;
  notify.rankBelowTo = 5;
  // `above` stays unset, so one case shows both a nested player and a null in its place.
  notify.below = Player("p2", 5, {});
  SCUpdateRank updateRank;
  // The largest 64-bit value, 9223372036854775807, must keep every digit; passing through a double
  // would round it up to ...808.
  updateRank.rank = std::numeric_limits<int64_t>::max();

  // Requests (CS) and replies (SC) can share an event name, such as "init_session", and differ in
  // their keys. Default-made messages show the empty forms: 0 for whole numbers, 0.0 for
  // fractions, null for absent values, but {} for keyValues, which is never absent. The texts are
  // compared whole, so moving a field in a message class changes the result.
  const WireCase cases[] = {
      Wire("init_session", CSInitSession{},
           R"({"accessToken":null,"platform":0,"version":0,"timeZone":")" + zone +
               R"(","advertId":null,"remoteConfigId":0,"launchCount":0,"packageName":")" + package +
               R"(","appId":0,"properties":null})"),
      Wire("init_session", init,
           R"({"accessToken":"tok","platform":4,"version":3,"timeZone":")" + zone +
               R"(","advertId":"ad-1","remoteConfigId":0,"launchCount":1,"packageName":")" + package +
               R"(","appId":7,"properties":["bestHeightFt"]})"),
      Wire("game_session", session, R"({"sessionTime":12.3,"launchCount":2,"sessionId":null,"actions":[1,2]})"),
      Wire("update_property", update, R"({"keyValues":{"z":"1","a":"2"},"properties":null})"),
      Wire("update_property", CSUpdateProperty{}, R"({"keyValues":{},"properties":null})"),
      Wire("leader_board", CSLeaderBoard{}, R"({"leaderBoardId":0,"from":0,"to":0,"properties":null})"),
      Wire("my_rank", CSMyRank{}, R"({"leaderBoardId":0,"above":0,"below":0,"properties":null})"),
      Wire("fetch_rank", CSFetchRank{}, R"({"leaderBoardId":0,"userId":null})"),
      Wire("range_board", range,
           R"({"leaderBoardId":0,"startScore":1.5,"startScoreInclusive":false,"endScore":0.0,)"
           R"("endScoreInclusive":true,"offset":0,"count":10,"properties":null})"),
      Wire("user_info", CSUserInfo{}, R"({"userId":null,"properties":null})"),
      Wire("init_session", SCInitSession{}, R"({"accessToken":null,"userInfo":null})"),
      Wire("game_session", SCGameSession{}, R"({"id":null})"),
      Wire("leader_board", SCLeaderBoard{}, R"({"userInfos":null,"leaderBoardId":0})"),
      Wire("my_rank", SCMyRank{}, R"({"userInfos":null,"leaderBoardId":0})"),
      Wire("range_board", SCRangeBoard{}, R"({"userInfos":null,"leaderBoardId":0,"offset":0,"count":0})"),
      Wire("rank_notify", notify,
           R"({"rankBelowFrom":0,"rankBelowTo":5,"below":{"id":"p2","rank":5,"country":"VN","properties":{}},)"
           R"("above":null,"rankAboveFrom":0,"rankAboveTo":0,"leaderBoardId":0})"),
      Wire("update_rank", updateRank,
           R"({"id":null,"rank":9223372036854775807,"total":0,"leaderBoardId":0})"),
      Wire("user_info", SCUserInfo{}, R"({"userInfo":null,"userId":null})"),
  };
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.expectedJson);
    EXPECT_EQ(c.eventName, c.expectedEvent);
    EXPECT_EQ(c.json, c.expectedJson);
  }
}

// The first reply spells its key "USERINFOS" and has an unknown key "extra": names match whatever
// their case, and unknown keys are passed over.
TEST(GameServerMessages, RepliesAreReadByNameWithDefaultsForMissingKeys) {
  const auto board = FromJson<SCLeaderBoard>(
      R"({"USERINFOS":[{"id":"a","rank":1},{"id":"b","rank":2,"properties":{"k":"v"},"extra":true}],"leaderBoardId":3})");
  ASSERT_TRUE(board.userInfos);
  ASSERT_EQ(board.userInfos->size(), 2u);
  EXPECT_EQ(board.leaderBoardId, 3);
  ASSERT_TRUE((*board.userInfos)[0].properties);
  EXPECT_TRUE((*board.userInfos)[0].properties->empty());  // no "properties": an empty map
  EXPECT_EQ((*board.userInfos)[1].GetProperty("k", ""), "v");

  // 5000000000 does not fit in 32 bits, so this fails if the rank is ever narrowed.
  EXPECT_EQ(FromJson<SCUpdateRank>(R"({"rank":5000000000})").rank, 5000000000);
  // A missing key gets a default, but a value of the wrong kind is an error.
  EXPECT_THROW(FromJson<SCMyRank>(R"({"userInfos":"not an array"})"), engine::json::JsonError);
}

// Property values are all text, and each reader parses on demand. "12.5" is not cut to 12 for an
// int, and "99999999999", above the int limit of 2147483647, gives the fallback of -1 instead of
// wrapping round.
TEST(GameServerMessages, UserInfoReadersGiveTheFallbackInsteadOfFailing) {
  UserInfo u = Player("p", 1, {{"i", "42"}, {"f", "12.5"}, {"t", "True"}, {"one", "1"}, {"big", "99999999999"}});
  struct Case {
    const char* what;
    // Each reader returns text, so ints, floats and booleans share one table. The lambdas hold `u`
    // by reference and run in the loop below, while its properties are still there.
    std::function<std::string()> read;
    std::string expected;
  };
  const Case cases[] = {
      {"int", [&] { return std::to_string(u.GetIntProperty("i", -1)); }, "42"},
      {"int of 12.5", [&] { return std::to_string(u.GetIntProperty("f", -1)); }, "-1"},
      {"int out of range", [&] { return std::to_string(u.GetIntProperty("big", -1)); }, "-1"},
      {"int missing", [&] { return std::to_string(u.GetIntProperty("none", -1)); }, "-1"},
      {"float", [&] { return std::to_string(u.GetFloatProperty("f", -1)); }, std::to_string(12.5f)},
      {"double of text", [&] { return std::to_string(u.GetDoubleProperty("t", -1)); }, std::to_string(-1.0)},
      {"boolean of True", [&] { return std::to_string(u.GetBooleanProperty("t", false)); }, "1"},
      {"boolean of 1", [&] { return std::to_string(u.GetBooleanProperty("one", false)); }, "0"},
      {"text", [&] { return u.GetProperty("i", "def"); }, "42"},
      {"text missing", [&] { return u.GetProperty("none", "def"); }, "def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.read(), c.expected);
  }
  // The whole map may be absent as well; readers then give the fallback even for "i", which was
  // found before.
  u.properties.reset();
  EXPECT_EQ(u.GetIntProperty("i", 7), 7);
  EXPECT_EQ(u.GetProperty("i", "def"), "def");
}

TEST(GameServerMessages, TheEncoderWritesCarriedMessagesAsTheyAre) {
  Tarvel::JsonEncoder encoder;
  CSGameSession session;
  session.sessionId = "s";
  // Payload wraps the message as already written text inside a JSON value. As a plain nlohmann
  // object its keys would be sorted, with "actions" first; carried this way they keep the
  // message's own order.
  const nlohmann::json data = nlohmann::json::array({"game_session", Tarvel::JsonEncoder::Payload(session), 1});
  EXPECT_EQ(encoder.Encode(data),
            R"(["game_session",{"sessionTime":0.0,"launchCount":0,"sessionId":"s","actions":null},1])");
  EXPECT_EQ(encoder.Decode(R"(["x",{"b":1}])"), nlohmann::json::array({"x", {{"b", 1}}}));
  // Text that is not JSON throws; the kind of exception is left open.
  EXPECT_ANY_THROW(encoder.Decode("[not json"));
}

// The event's array written piece by piece is the very text of the whole
// array, for both encoders, over carried messages, odd strings and numbers.
TEST(GameServerMessages, AnEventIsWrittenAsItsWholeArrayWouldBe) {
  CSGameSession session;
  session.sessionId = "s";
  // The lists cover no arguments (so no comma after the name), a carried message, a byte that is
  // not valid UTF-8, characters that need escaping, negative zero, the largest unsigned 64-bit
  // number, and nested values.
  const std::vector<nlohmann::json> argLists = {
      nlohmann::json::array(),
      nlohmann::json::array({Tarvel::JsonEncoder::Payload(session), 1}),
      nlohmann::json::array({"broken \xff utf-8", "\u00e9\n\"", 0.1, -0.0, 18446744073709551615u, nullptr}),
      nlohmann::json::array({{{"b", 1}, {"a", nlohmann::json::array({true, 2.5e300})}}}),
  };
  const Tarvel::JsonEncoder ours;
  const engine::net::DefaultJsonEncoder plain;
  for (const auto& args : argLists) {
    // The second name has a quote to escape and ends in a lone UTF-8 lead byte, so the name goes
    // through the same checks as the arguments.
    for (const std::string name : {"log", "na\"me \xc3"}) {
      nlohmann::json whole = nlohmann::json::array({name});
      whole.insert(whole.end(), args.begin(), args.end());
      // The failure message is dumped with replacement of bad bytes, because nlohmann's strict
      // default would throw on the broken strings.
      EXPECT_EQ(ours.EncodeEvent(name, args), ours.Encode(whole)) << whole.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      if (!args.empty() && args[0].is_binary()) continue;  // carried text is the game encoder's own
      EXPECT_EQ(plain.EncodeEvent(name, args), plain.Encode(whole)) << whole.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
}

// The code is the number after the first dot: "3.12" gives 12 and "10.3" gives 3. In "1.4.2" the
// third part is ignored, giving 4.
TEST(GameServerMessages, TheVersionCodeComesFromTheVersionText) {
  struct Case {
    const char* version;
    int32_t code;
  };
  for (const Case c : {Case{"1.0", 0}, Case{"10.3", 3}, Case{"1.7", 7}, Case{"3.12", 12}, Case{"1.4.2", 4},
                       Case{"1.0.0", 0}}) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(Tarvel::ServerLogger::GetAppVersion(c.version), c.code);
  }
  const std::string formatMessage = "Version Code format invalid. You murst use format: 1.1, 1.2, 1.3, ...";
  struct Failure {
    const char* version;
    bool formatMessage;
  };
  // The flag says whether the error is the format message or some other one. The three-part texts
  // here start with 2 and get the format message, whereas those starting with 1 in the table above
  // are accepted; "1" and "1.x" fail with a different error.
  for (const Failure f : {Failure{"1", false}, Failure{"2.3.4", true}, Failure{"2.0.1", true}, Failure{"1.x", false},
                          Failure{"", false}}) {
    SCOPED_TRACE(f.version);
    try {
      Tarvel::ServerLogger::GetAppVersion(f.version);
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      // Comparing the two truth values checks both directions: the format message must appear
      // where it is expected and must not appear elsewhere.
      EXPECT_EQ(e.what() == formatMessage, f.formatMessage) << e.what();
    }
  }
}
