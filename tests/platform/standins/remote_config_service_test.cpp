#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"
#include "platform/core/process_state.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/remote_config_service.hpp"

using namespace engine;
using namespace engine::standins;

namespace {

class RemoteConfigServiceTest : public ::testing::Test {
 protected:

  // The dereference relies on the check having finished with the dependencies available; until
  // then DefaultInstance() is null. That is why the pool is drained first.
  RemoteConfigService& Start() {
    Analytics::CheckAndFixDependenciesAsync();
    WorkerPool::Shared().WaitIdle();
    return *RemoteConfigService::DefaultInstance();
  }
  // Can be called again in mid-test to change what the next fetch finds. It starts from fresh
  // settings, so a fetch mode such as "fail" does not carry over to the next call.
  void Serve(const std::string& json, const std::string& fetch = "ok") {
    const auto file = h.dataDir() / "remote.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // any fetch can read it.
    std::ofstream(file) << json;
    AnalyticsSettings s;
    s.source = file.string();
    s.fetch = fetch;
    Analytics::Configure(s);
  }
  // Fetches and waits: true / false as the task gave, nothing when it faulted.
  std::optional<bool> Fetch(RemoteConfigService& service) {
    auto task = service.FetchAndActivateAsync();
    WorkerPool::Shared().WaitIdle();
    // Three outcomes stay apart: true for new values activated, false for a fetch skipped by the
    // minimum interval, and nullopt for a fault.
    if (task.IsFaulted()) return std::nullopt;
    return task.Result();
  }

  testsupport::Harness h;
  engine::ManualWallClock wall;
};

}  // namespace

TEST_F(RemoteConfigServiceTest, TheDefaultInstanceExistsOnceTheDependencyCheckSaidAvailable) {
  EXPECT_EQ(RemoteConfigService::DefaultInstance(), nullptr);
  Analytics::Configure(AnalyticsSettings::Load("dependencies=Updating"));
  auto check = Analytics::CheckAndFixDependenciesAsync();
  WorkerPool::Shared().WaitIdle();
  EXPECT_EQ(check.Result(), DependencyStatus::Updating);
  EXPECT_EQ(RemoteConfigService::DefaultInstance(), nullptr);
  // Default settings drop the Updating answer, but the instance appears only after another check
  // has run.
  Analytics::Configure({});
  Analytics::CheckAndFixDependenciesAsync();
  WorkerPool::Shared().WaitIdle();
  EXPECT_NE(RemoteConfigService::DefaultInstance(), nullptr);
}

TEST_F(RemoteConfigServiceTest, ActivatedValuesAreKeptAcrossRuns) {
  Serve(R"({"b": "2", "a": 1.5, "flag": true})");
  EXPECT_EQ(Fetch(Start()), true);
  engine::ProcessState::Reset();  // a new run reads the data directory
  // No fetch is made in this second run, so the values below can only come from what the first one
  // stored.
  RemoteConfigService& service = Start();
  // The keys keep the order of the served document and are not sorted.
  EXPECT_EQ(service.Keys(), (std::vector<std::string>{"b", "a", "flag"}));
  EXPECT_EQ(service.GetValue("a").StringValue(), "1.5");
  EXPECT_EQ(service.GetValue("flag").Source(), ValueSource::Remote);
}

TEST_F(RemoteConfigServiceTest, AFailedOrTimedOutFetchLeavesTheActivatedValues) {
  Serve(R"({"x": "1"})");
  RemoteConfigService& service = Start();
  // The second number is the minimum interval in milliseconds.
  service.SetConfigSettingsAsync({10000, 1000});
  WorkerPool::Shared().WaitIdle();
  ASSERT_EQ(Fetch(service), true);
  for (const char* mode : {"fail", "timeout"}) {
    SCOPED_TRACE(mode);
    // Moves well past the interval of 1000, so the fetch is really tried; a skipped one would give
    // false, not nullopt.
    wall.AdvanceMillis(60'000);
    Serve(R"({"x": "2"})", mode);
    EXPECT_EQ(Fetch(service), std::nullopt);
    EXPECT_EQ(service.GetValue("x").StringValue(), "1");
  }
  wall.AdvanceMillis(60'000);
  // Here the fetch mode is "ok" and it is the content that makes the task fault.
  Serve("not json");
  EXPECT_EQ(Fetch(service), std::nullopt);
  Serve("{}");
  AnalyticsSettings unreachable = Analytics::Settings();
  unreachable.source = "http://127.0.0.1:9/remote-config";
  Analytics::Configure(unreachable);
  // The clock has not moved since the failed fetch just above, yet this one is tried and not
  // skipped: a failed fetch does not start the minimum interval.
  EXPECT_EQ(Fetch(service), std::nullopt);
  EXPECT_EQ(service.GetValue("x").StringValue(), "1");
  EXPECT_TRUE(h.log().ContainsError("the activated values stay"));
}

TEST_F(RemoteConfigServiceTest, AFetchWithinTheMinimumIntervalIsSkipped) {
  Serve(R"({"x": "1"})");
  RemoteConfigService& service = Start();
  service.SetConfigSettingsAsync({10000, 1000});
  WorkerPool::Shared().WaitIdle();
  ASSERT_EQ(Fetch(service), true);
  Serve(R"({"x": "2"})");
  // 999 ms is still inside the interval of 1000, and one more millisecond reaches it, so the bound
  // itself already allows a fetch.
  wall.AdvanceMillis(999);
  EXPECT_EQ(Fetch(service), false);
  EXPECT_EQ(service.GetValue("x").StringValue(), "1");
  wall.AdvanceMillis(1);
  EXPECT_EQ(Fetch(service), true);
  EXPECT_EQ(service.GetValue("x").StringValue(), "2");
}

// A real-time update: fetched whatever the minimum interval, kept apart from
// the activated values until ActivateFetched; a file source is read as it
// is, whatever parameters an http:// one would be asked with.
TEST_F(RemoteConfigServiceTest, FetchAsyncKeepsWhatCameUntilActivateFetched) {
  Serve(R"({"x": "1"})");
  RemoteConfigService& service = Start();
  // An hour's interval on a clock this test does not advance: every later fetch falls within it.
  service.SetConfigSettingsAsync({10000, 3'600'000});
  WorkerPool::Shared().WaitIdle();
  ASSERT_EQ(Fetch(service), true);
  int asked = 0;
  // The callback is static and holds a reference to the local asked, so it has to be cleared
  // before the test returns.
  RemoteConfigService::SetFetchParameters([&asked] {
    ++asked;
    return std::vector<std::pair<std::string, std::string>>{{"player", "p000001"}};
  });
  EXPECT_FALSE(service.ActivateFetched()) << "nothing was fetched yet";
  Serve(R"({"x": "2", "y": "3"})");
  auto fetched = service.FetchAsync();
  WorkerPool::Shared().WaitIdle();
  ASSERT_FALSE(fetched.IsFaulted());
  EXPECT_TRUE(fetched.Result()) << "within the minimum interval all the same";
  EXPECT_EQ(service.GetValue("x").StringValue(), "1") << "not activated yet";
  EXPECT_EQ(asked, 0) << "a file takes no parameters";
  EXPECT_TRUE(service.ActivateFetched());
  EXPECT_EQ(service.GetValue("x").StringValue(), "2");
  EXPECT_EQ(service.GetValue("y").StringValue(), "3");
  EXPECT_FALSE(service.ActivateFetched()) << "once";
  // A failed fetch keeps nothing, and what was kept before stays waiting.
  Serve(R"({"x": "4"})");
  service.FetchAsync();
  WorkerPool::Shared().WaitIdle();
  Serve("{}", "fail");
  auto failed = service.FetchAsync();
  WorkerPool::Shared().WaitIdle();
  EXPECT_TRUE(failed.IsFaulted());
  EXPECT_TRUE(service.ActivateFetched());
  EXPECT_EQ(service.GetValue("x").StringValue(), "4");
  RemoteConfigService::SetFetchParameters(nullptr);
}

TEST_F(RemoteConfigServiceTest, TypedReadingsFailOnValuesThatDoNotConvert) {
  // "big" is 2^63, one more than the largest int64_t, so it must be refused and not wrapped. "d"
  // reads as a double but not as a whole number, and "TRUE" shows that case does not matter for
  // booleans.
  Serve(R"({"n": "-42", "big": "9223372036854775808", "d": "12.5", "t": "TRUE", "z": "0", "word": "abc"})");
  RemoteConfigService& service = Start();
  // A default answers only where the fetched document lacks the key. A key found in neither place
  // has the source Static, and reading it as a number throws.
  service.SetDefaultsAsync({{"fallback", "7"}});
  WorkerPool::Shared().WaitIdle();
  ASSERT_EQ(Fetch(service), true);
  EXPECT_EQ(service.GetValue("n").LongValue(), -42);
  EXPECT_THROW(service.GetValue("big").LongValue(), RemoteValueError);
  EXPECT_THROW(service.GetValue("d").LongValue(), RemoteValueError);
  EXPECT_DOUBLE_EQ(service.GetValue("d").DoubleValue(), 12.5);
  EXPECT_TRUE(service.GetValue("t").BooleanValue());
  EXPECT_FALSE(service.GetValue("z").BooleanValue());
  EXPECT_THROW(service.GetValue("word").BooleanValue(), RemoteValueError);
  EXPECT_THROW(service.GetValue("word").DoubleValue(), RemoteValueError);
  EXPECT_EQ(service.GetValue("fallback").LongValue(), 7);
  EXPECT_EQ(service.GetValue("fallback").Source(), ValueSource::Default);
  EXPECT_EQ(service.GetValue("missing").Source(), ValueSource::Static);
  EXPECT_THROW(service.GetValue("missing").LongValue(), RemoteValueError);
}

TEST(AnalyticsEvents, AreWrittenAsJsonLinesAndBadNamesAreDropped) {
  testsupport::Harness h;
  engine::ManualWallClock wall;
  Analytics::LogEvent("ad_impression", {{"value", 0.01}, {"ad_unit_name", std::string("u1")}, {"count", int64_t{2}}});
  Analytics::LogEvent("bad name!");
  std::ifstream in(h.dataDir() / "analytics.jsonl");
  std::string line, extra;
  std::getline(in, line);
  // The second read must fail, which proves that the badly named event left no line at all.
  EXPECT_FALSE(std::getline(in, extra));
  // The time is the manual clock's starting value, which makes an exact comparison possible.
  // Parameters stay in the order given, and the int64_t is written as a plain 2.
  EXPECT_EQ(line, R"({"time":1767225600000,"event":"ad_impression","parameters":{"value":0.01,"ad_unit_name":"u1","count":2}})");
  EXPECT_TRUE(h.log().ContainsError("\"bad name!\""));
}
