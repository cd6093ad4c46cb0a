/*
 * Drives Attribution through start, tracking and offline mode, and judges it by the lines of
 * attribution.jsonl in the harness's data directory, by the install identifier and by the log. The
 * fixture, with its harness and manual clock, is built anew for each test. Tests call Start
 * themselves, so that some of them can act before it or change the settings first.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"
#include "platform/core/process_state.hpp"
#include "platform/json/json.hpp"
#include "platform/standins/attribution.hpp"

using namespace engine;
using namespace engine::standins;

namespace {

class AttributionTest : public ::testing::Test {
 protected:
  void Start() { Attribution::Start({"t4rv3l1ft2k6", AttributionEnvironment::Production, AttributionLogLevel::Suppress}); }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    std::ifstream in(h.dataDir() / "attribution.jsonl");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  testsupport::Harness h;
  engine::ManualWallClock wall;
};

}  // namespace

TEST_F(AttributionTest, TheInstallIdentifierIsMadeAtTheFirstStartAndKept) {
  EXPECT_FALSE(Attribution::GetAdid());
  Start();
  const auto first = Attribution::GetAdid();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 32u);
  engine::ProcessState::Reset();  // the next run
  Start();
  EXPECT_EQ(Attribution::GetAdid(), first);
}

TEST_F(AttributionTest, EventsAndAdRevenueAreWrittenAsJsonLines) {
  Start();
  AttributionEvent event("ab12cd");
  event.AddCallbackParameter("k", "v");
  event.SetRevenue(1.5, "EUR");
  Attribution::TrackEvent(event);
  AttributionAdRevenue ad("some_sdk");
  ad.SetRevenue(0.01, "USD");
  ad.adRevenueNetwork = "net";
  ad.adRevenueUnit = "unit";
  ad.adRevenuePlacement = "place";
  Attribution::TrackAdRevenue(ad);
  // Whole strings are compared, so the order of the keys counts too. Both lines carry the same
  // time because nothing moves the manual clock, and the ad without callback parameters still gets
  // an empty object.
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         R"({"time":1767225600000,"kind":"event","token":"ab12cd","callbackParameters":{"k":"v"},"revenue":1.5,"currency":"EUR","environment":"production"})",
                         R"({"time":1767225600000,"kind":"ad_revenue","source":"some_sdk","revenue":0.01,"currency":"USD","network":"net","adUnit":"unit","placement":"place","callbackParameters":{},"environment":"production"})"}));
  EXPECT_TRUE(h.log().Texts().empty());  // the quietest level says nothing
}

TEST_F(AttributionTest, BadTokensAndTrackingBeforeTheStartAreRefusedWithAnError) {
  Attribution::TrackEvent(AttributionEvent("ab12cd"));
  Attribution::Start({"short", AttributionEnvironment::Production, AttributionLogLevel::Suppress});
  EXPECT_FALSE(Attribution::IsStarted());
  Start();
  Attribution::TrackEvent(AttributionEvent(""));
  EXPECT_TRUE(Lines().empty());
  // One error for each refusal: the event before the start, the token "short", and the empty event
  // token after a good start.
  EXPECT_EQ(h.log().Count("Attribution: "), 3u);
}

TEST_F(AttributionTest, OfflineRecordsAreHeldUntilTheServiceIsReachable) {
  Attribution::Configure(AttributionSettings::Load("offline=true"));
  Start();
  Attribution::TrackEvent(AttributionEvent("ab12cd"));
  EXPECT_FALSE(Attribution::GetAdid());
  EXPECT_TRUE(Lines().empty());
  // Nothing waits after this call, so the held event must be in the file and the identifier made
  // by the time it returns.
  Attribution::SetOffline(false);
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(Attribution::GetAdid());
}
