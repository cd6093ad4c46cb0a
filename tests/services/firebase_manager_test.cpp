/*
 * Follows remote configuration from a served source through FirebaseManager into the shared
 * RemoteConfig::CONFIG record. Most tests write a JSON file, start the manager and run frames
 * until LoadRemoteConfig is logged, then compare the record and the log. They separate three
 * results: values taken, a single value refused while the rest are installed, and a record that
 * does not convert and is dropped whole. Others cover failed fetches, missing dependencies and the
 * typed readers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "devserver_fixture.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "sdk_test_support.hpp"

using Tarvel::FirebaseManager;
using Tarvel::RemoteConfig;
namespace svc = engine::standins;

namespace {

class FirebaseManagerTest : public sdktest::SdkTest {
 protected:
  // The remote values the next fetch reads, from a file in the data directory.
  void ServeRemoteValues(const std::string& json) {
    svc::RemoteConfigService::SetSource(WriteDataFile("remote.json", json).string());
  }
  // The wait looks at the whole log, so a test that starts the manager a second time must clear
  // the log first; otherwise an old line would end the wait before the new fetch.
  bool StartAndWaitForLoad() {
    FirebaseManager::_InitFirebase();
    // LoadRemoteConfig runs whole in the frame that logs its first line.
    return RunUntil([&] { return h.log().Contains("LoadRemoteConfig"); });
  }
};

// The default record exactly as the manager logs it, including key order and the decimal on float
// fields such as 60.0. Adding, reordering or changing a default means changing this text too.
const char* kDefaultsJson =
    R"({"appVersion":0,"minLevelToShowInterstitial":0,"timeStartToShowInterstitial":60.0,)"
    R"("timeBetweenShowInterstitial":30.0,"minLevelToShowBanner":0,"timeStartToShowBanner":0.0,)"
    R"("maxPriceCoinToGetSkinByRewarded":300000,"timeToCheckShowInterstitialInGame":60,"timeX2Speed":120,)"
    R"("timeAutoClick":120,"timeToCheckShowPopupOffer":90,"minCoinToShowPopupOffer":500,"offlineMaxMinutes":120})";

}  // namespace

TEST_F(FirebaseManagerTest, FetchedRemoteValuesReplaceTheRecordOnTheMainThread) {
  // Covers a number sent as a string, a plain number and a key the record does not have, which is
  // ignored.
  ServeRemoteValues(R"({"timeX2Speed": "45", "timeBetweenShowInterstitial": 12.5, "unknownKey": "x"})");
  ASSERT_TRUE(StartAndWaitForLoad());
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 45);
  EXPECT_FLOAT_EQ(RemoteConfig::CONFIG.timeBetweenShowInterstitial, 12.5f);
  EXPECT_EQ(RemoteConfig::CONFIG.timeAutoClick, 120);  // no remote key: the default
  EXPECT_TRUE(FirebaseManager::firebaseInitialized);

  // Lines that begin with this prefix are left out, so the exact comparison below covers the
  // remaining steps in their order.
  std::vector<std::string> lines;
  for (const auto& t : h.log().Texts())
    if (t.find("Remote config: ") != 0) lines.push_back(t);
  std::string expected = kDefaultsJson;
  // The text to replace must occur in kDefaultsJson. If it does not, find returns npos and
  // std::string::replace throws std::out_of_range.
  auto replace = [&](const std::string& from, const std::string& to) { expected.replace(expected.find(from), from.size(), to); };
  replace("\"timeBetweenShowInterstitial\":30.0", "\"timeBetweenShowInterstitial\":12.5");
  replace("\"timeX2Speed\":120", "\"timeX2Speed\":45");
  EXPECT_EQ(lines, (std::vector<std::string>{"InitFirebase", "InitFirebase Success: Available", "InitRemoteConfig",
                                             "Firebase Fetching Data...", "LoadRemoteConfig",
                                             "LoadRemoteConfig Complete: " + expected}));
  EXPECT_EQ(sdktest::AnalyticsEventNames(h), (std::vector<std::string>{"login"}));
}

TEST_F(FirebaseManagerTest, ARemoteValueThatDoesNotConvertKeepsTheWholeRecordAndSaysWhy) {
  // 77 differs from both the default 120 and the remote 10, so finding it afterwards proves that
  // the old record was kept, not rebuilt or partly updated.
  RemoteConfig::CONFIG.timeAutoClick = 77;
  // An integer field cannot take 1.5, and that one failure also discards the valid 10 beside it.
  ServeRemoteValues(R"({"timeX2Speed": "1.5", "timeAutoClick": "10"})");
  ASSERT_TRUE(StartAndWaitForLoad());
  EXPECT_EQ(RemoteConfig::CONFIG.timeAutoClick, 77);
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 120);
  EXPECT_TRUE(h.log().ContainsError("the one in force stays"));
  EXPECT_TRUE(h.log().ContainsError("\"1.5\""));
  EXPECT_FALSE(h.log().Contains("LoadRemoteConfig Complete"));
}

TEST_F(FirebaseManagerTest, NoRemoteValuesAtAllInstallAFreshRecordOfDefaults) {
  // A value that is neither the default nor remote. Its return to 120 shows that the load installs
  // a new record instead of merging into the old one.
  RemoteConfig::CONFIG.timeX2Speed = 5;
  ServeRemoteValues("{}");
  ASSERT_TRUE(StartAndWaitForLoad());
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 120);
  EXPECT_TRUE(h.log().Contains(std::string("LoadRemoteConfig Complete: ") + kDefaultsJson));
}

TEST_F(FirebaseManagerTest, AFailedFetchLeavesTheValuesAnEarlierRunActivated) {
  ServeRemoteValues(R"({"timeX2Speed": "45"})");
  ASSERT_TRUE(StartAndWaitForLoad());

  // A new run: the service starts over from the data directory, and its
  // source fails.
  sdktest::ResetServiceLayer(sdktest::QuickAds());
  h.log().Clear();
  // Moves the clock past the minimum fetch interval, so the second run really fetches and meets
  // the failing source.
  wall.AdvanceMillis(60'000);
  svc::AnalyticsSettings failing;
  failing.fetch = "fail";
  svc::Analytics::Configure(failing);
  // LoadRemoteConfig runs after a failed fetch too, which is why the same wait works here.
  ASSERT_TRUE(StartAndWaitForLoad());
  EXPECT_TRUE(h.log().ContainsError("Remote config: fetch failed"));
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 45);
}

TEST_F(FirebaseManagerTest, MissingDependenciesStopTheStartAndKeepTheDefaults) {
  svc::Analytics::Configure(svc::AnalyticsSettings::Load("dependencies=Missing"));
  FirebaseManager::_InitFirebase();
  // StartAndWaitForLoad would not do here, because the start stops before remote configuration and
  // its log line never comes.
  ASSERT_TRUE(RunUntil([&] { return h.log().Contains("Could not resolve all Firebase dependencies: Missing"); }));
  // The line says Success whatever the status is; the word after the colon carries the actual
  // result.
  EXPECT_TRUE(h.log().Contains("InitFirebase Success: Missing"));
  EXPECT_FALSE(FirebaseManager::firebaseInitialized);
  EXPECT_FALSE(h.log().Contains("InitRemoteConfig"));
  FirebaseManager::Log("ad_show_rewarded");  // dropped: the service is not available
  EXPECT_TRUE(sdktest::AnalyticsEvents(h).empty());
}

TEST_F(FirebaseManagerTest, TypedReadersConvertOrFallBack) {
  ServeRemoteValues(R"({"big": "4294967297", "text": "abc", "half": "12.5", "flag": "true", "empty": ""})");
  ASSERT_TRUE(StartAndWaitForLoad());
  // 4294967297 is 2^32 + 1, so its low 32 bits are 1. An oversized number is cut down and does not
  // give the fallback 9.
  EXPECT_EQ(FirebaseManager::GetIntValueConfig("big", 9), 1);  // the low 32 bits
  EXPECT_EQ(FirebaseManager::GetIntValueConfig("text", 9), 9);
  EXPECT_EQ(FirebaseManager::GetIntValueConfig("missing", 9), 9);
  EXPECT_FLOAT_EQ(FirebaseManager::GetFloatValueConfig("half", 1), 12.5f);
  EXPECT_FLOAT_EQ(FirebaseManager::GetFloatValueConfig("text", 1), 1);
  EXPECT_TRUE(FirebaseManager::GetBoolValueConfig("flag", false));
  // The fallback is true so that a failed conversion can be told apart from a plain false.
  EXPECT_TRUE(FirebaseManager::GetBoolValueConfig("text", true));
  EXPECT_EQ(FirebaseManager::GetStringValueConfig("text", "def"), "abc");
  EXPECT_EQ(FirebaseManager::GetStringValueConfig("empty", "def"), "def");
}

// The manager is not started, so the readers have no service to ask.
TEST_F(FirebaseManagerTest, StringReaderUsesTheLocalDefaultsWhileTheServiceIsUnavailable) {
  FirebaseManager::defaultConfig["greeting"] = 42;
  // The default is stored as an integer and comes back as text.
  EXPECT_EQ(FirebaseManager::GetStringValueConfig("greeting", "def"), "42");
  EXPECT_EQ(FirebaseManager::GetStringValueConfig("other", "def"), "def");
  // The integer reader does not look in defaultConfig: it gives the caller's 3 although 42 is
  // stored under the key.
  EXPECT_EQ(FirebaseManager::GetIntValueConfig("greeting", 3), 3);
}

TEST_F(FirebaseManagerTest, RemoteValuesComeFromTheDevelopmentServer) {
  testsupport::DevServerOptions options;
  const auto served = WriteDataFile("served.json", R"({"timeAutoClick": 90, "minCoinToShowPopupOffer": 750})");
  options.extraArgs = {"--remote-config", served.string()};
  // SetSource takes a URL as well as a file path. The server is a local object so that it stays up
  // until the fetch has finished.
  testsupport::DevServer server(options);
  svc::RemoteConfigService::SetSource(server.HttpUrl("/remote-config"));
  ASSERT_TRUE(StartAndWaitForLoad());
  EXPECT_EQ(RemoteConfig::CONFIG.timeAutoClick, 90);
  EXPECT_EQ(RemoteConfig::CONFIG.minCoinToShowPopupOffer, 750);
}

// Refusal on range differs from failed conversion: the value is readable but out of bounds, so
// only its own member keeps the old value and the record is still installed. The float fields do
// parse nan and inf, which is why those reach the range check. 5256001 minutes is one more than
// the ten years of 315360000 seconds.
TEST_F(FirebaseManagerTest, ATimerOrCountOutsideItsRangeIsRefusedAloneAndTheValueInForceStays) {
  struct Case {
    const char* member;
    const char* remote;
    // Returns double so that integer and float members can share one table and one comparison.
    std::function<double()> read;
  };
  const Case cases[] = {
      {"timeX2Speed", "-1", [] { return RemoteConfig::CONFIG.timeX2Speed; }},
      {"timeToCheckShowInterstitialInGame", "-100", [] { return RemoteConfig::CONFIG.timeToCheckShowInterstitialInGame; }},
      {"timeToCheckShowPopupOffer", "0", [] { return RemoteConfig::CONFIG.timeToCheckShowPopupOffer; }},
      {"timeBetweenShowInterstitial", "nan", [] { return RemoteConfig::CONFIG.timeBetweenShowInterstitial; }},
      {"timeStartToShowInterstitial", "-5", [] { return RemoteConfig::CONFIG.timeStartToShowInterstitial; }},
      {"timeStartToShowInterstitial", "inf", [] { return RemoteConfig::CONFIG.timeStartToShowInterstitial; }},
      {"timeStartToShowBanner", "1e9", [] { return RemoteConfig::CONFIG.timeStartToShowBanner; }},
      {"minCoinToShowPopupOffer", "-3", [] { return RemoteConfig::CONFIG.minCoinToShowPopupOffer; }},
      {"maxPriceCoinToGetSkinByRewarded", "-1", [] { return RemoteConfig::CONFIG.maxPriceCoinToGetSkinByRewarded; }},
      {"minLevelToShowBanner", "-2", [] { return RemoteConfig::CONFIG.minLevelToShowBanner; }},
      {"offlineMaxMinutes", "-1", [] { return RemoteConfig::CONFIG.offlineMaxMinutes; }},
      {"offlineMaxMinutes", "5256001", [] { return RemoteConfig::CONFIG.offlineMaxMinutes; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + " = " + c.remote);
    sdktest::ResetServiceLayer(sdktest::QuickAds());
    // Without this the wait would end on the previous case's load line, and the count of refusal
    // lines would add up over the cases.
    h.log().Clear();
    wall.AdvanceMillis(60'000);  // past the minimum fetch interval
    RemoteConfig::CONFIG = RemoteConfig{};
    // Read after the reset and before the fetch, so it holds the default, for example 120 for
    // timeX2Speed.
    const double inForce = c.read();
    // A sane value beside it is taken: the refusal is member by member.
    ServeRemoteValues(std::string(R"({"timeAutoClick": "45", ")") + c.member + R"(": ")" + c.remote + R"("})");
    ASSERT_TRUE(StartAndWaitForLoad());
    // The completion line shows that the record was installed despite the refusal.
    ASSERT_TRUE(h.log().Contains("LoadRemoteConfig Complete: "));
    EXPECT_EQ(c.read(), inForce);
    if (std::string(c.member) != "timeAutoClick") {
      EXPECT_EQ(RemoteConfig::CONFIG.timeAutoClick, 45);
    }
    // The refusal is logged once and names the member.
    EXPECT_EQ(h.log().Count(std::string("LoadRemoteConfig: ") + c.member + " = "), 1u);
    EXPECT_TRUE(h.log().ContainsError("refused"));
  }
}

// Every checked timer against the same values. A studio switches a timed
// feature off with a very large value, so anything up to ten years
// (315360000 s) is taken; zero is taken except for the periods of the game's
// two checks, whose loops would run every frame. The integer fields read only
// decimal integers: NaN and infinity there do not make a record at all, so
// the whole record in force stays.
TEST_F(FirebaseManagerTest, EveryTimerTakesUpToTenYearsAndRefusesWhatNoReaderCanUse) {
  // Taken means the field gets the value, Refused that this field alone keeps its old one, and
  // RecordRefused that nothing from the fetch is installed.
  enum Outcome { Taken, Refused, RecordRefused };
  struct Value {
    const char* text;
    // The value the field must hold when the outcome is Taken; the other outcomes compare with the
    // value in force instead.
    double number;
    Outcome period, orZero, integerPeriod, integerOrZero;  // by the field's kind
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 100000000 lies below the limit of 315360000 and 1000000000 above it. Zero is the row where
  // periods and other timers part, and nan and inf are the rows where float and integer fields
  // part.
  const Value values[] = {
      {"0", 0, Refused, Taken, Refused, Taken},
      {"1", 1, Taken, Taken, Taken, Taken},
      {"86400", 86400, Taken, Taken, Taken, Taken},
      {"100000000", 1e8, Taken, Taken, Taken, Taken},
      {"1000000000", 1e9, Refused, Refused, Refused, Refused},
      {"-1", -1, Refused, Refused, Refused, Refused},
      {"nan", nan, Refused, Refused, RecordRefused, RecordRefused},
      {"inf", inf, Refused, Refused, RecordRefused, RecordRefused},
  };
  enum Kind { FloatOrZero, IntegerPeriod, IntegerOrZero };
  // A new timer needs a row here with the kind that matches its type and whether zero is allowed.
  struct Field {
    const char* member;
    Kind kind;
    std::function<double()> read;
  };
  const Field fields[] = {
      {"timeStartToShowInterstitial", FloatOrZero, [] { return RemoteConfig::CONFIG.timeStartToShowInterstitial; }},
      {"timeBetweenShowInterstitial", FloatOrZero, [] { return RemoteConfig::CONFIG.timeBetweenShowInterstitial; }},
      {"timeStartToShowBanner", FloatOrZero, [] { return RemoteConfig::CONFIG.timeStartToShowBanner; }},
      {"timeToCheckShowInterstitialInGame", IntegerPeriod,
       [] { return RemoteConfig::CONFIG.timeToCheckShowInterstitialInGame; }},
      {"timeToCheckShowPopupOffer", IntegerPeriod, [] { return RemoteConfig::CONFIG.timeToCheckShowPopupOffer; }},
      {"timeX2Speed", IntegerOrZero, [] { return RemoteConfig::CONFIG.timeX2Speed; }},
      {"timeAutoClick", IntegerOrZero, [] { return RemoteConfig::CONFIG.timeAutoClick; }},
  };
  // Seven fields against eight values make 56 separate starts, each with a reset service, an empty
  // log and a default record, so no outcome can leak into the next.
  for (const Field& f : fields) {
    for (const Value& v : values) {
      SCOPED_TRACE(std::string(f.member) + " = " + v.text);
      // For the text 0, timeX2Speed is IntegerOrZero and expects Taken, while
      // timeToCheckShowPopupOffer is IntegerPeriod and expects Refused.
      const Outcome expected = f.kind == FloatOrZero    ? v.orZero
                               : f.kind == IntegerPeriod ? v.integerPeriod
                                                         : v.integerOrZero;
      sdktest::ResetServiceLayer(sdktest::QuickAds());
      h.log().Clear();
      wall.AdvanceMillis(60'000);  // past the minimum fetch interval
      RemoteConfig::CONFIG = RemoteConfig{};
      const double inForce = f.read();
      // The second key tells the outcomes apart: its default is 500, so 750 shows that the record
      // was installed and 500 that it was dropped whole.
      ServeRemoteValues(std::string(R"({"minCoinToShowPopupOffer": "750", ")") + f.member + R"(": ")" + v.text +
                        R"("})");
      ASSERT_TRUE(StartAndWaitForLoad());
      switch (expected) {
        case Taken:
          // The comparison is exact, so a value to be taken must be one that float can hold. 1e8
          // qualifies, being 390625 times 2^8.
          EXPECT_EQ(f.read(), v.number);
          EXPECT_EQ(RemoteConfig::CONFIG.minCoinToShowPopupOffer, 750);
          // A value that is taken must leave no error naming the field.
          EXPECT_FALSE(h.log().ContainsError(f.member));
          break;
        case Refused:
          EXPECT_EQ(f.read(), inForce);
          EXPECT_EQ(RemoteConfig::CONFIG.minCoinToShowPopupOffer, 750);  // refused alone
          EXPECT_EQ(h.log().Count(std::string("LoadRemoteConfig: ") + f.member + " = "), 1u);
          // Matches the part of the message that states the upper limit, so the log tells the
          // reader which range applied.
          EXPECT_TRUE(h.log().ContainsError("seconds (ten years)); "));
          break;
        case RecordRefused:
          EXPECT_EQ(f.read(), inForce);
          EXPECT_EQ(RemoteConfig::CONFIG.minCoinToShowPopupOffer, 500);
          EXPECT_TRUE(h.log().ContainsError("the one in force stays"));
          // Conversion fails before the record is installed, so unlike the Refused case there is
          // no completion line.
          EXPECT_FALSE(h.log().Contains("LoadRemoteConfig Complete"));
          break;
      }
    }
  }
}
