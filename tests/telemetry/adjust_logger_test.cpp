#include <gtest/gtest.h>

#include "../services/sdk_test_support.hpp"
#include "telemetry/adjust_logger.hpp"
#include "telemetry/adjust_manager.hpp"

using Tarvel::AdjustLogger;
using Tarvel::ObjectArray;

namespace {

class AdjustTest : public sdktest::SdkTest {
 protected:
  AdjustTest() {
    auto& c = Tarvel::TarvelConfig::CONFIG;
    c.adjustAppToken = "t4rv3l1ft2k6";
    c.adjustEventShowInterstitial = "si7k2m";
    c.adjustEventShowRewarded = "sr4p9x";
    c.adjustEventCompleteRewarded = "cr8d3q";
    h.Build([&] {
      auto* go = engine::GameObject::Create("Sdk");
      logger = go->AddComponent<AdjustLogger>();
      // Two events have tokens; "log_play" is left out on purpose, which the first test relies on.
      logger->eventToTokens = {{"log_ads", "la1b2c"}, {"in_app_purchase", "ia3d4e"}};
      return go;
    });
  }
  AdjustLogger* logger = nullptr;
};

}  // namespace

TEST_F(AdjustTest, EventsAreTrackedByTheirTokenWithTheirPairsAsCallbackParameters) {
  Tarvel::AdjustManager::Init();
  EXPECT_EQ(AdjustLogger::Instance(), logger);
  logger->Log("log_ads", ObjectArray{"type", "REWARDED", "level", 3});
  logger->Log("log_ads", ObjectArray{"odd", "count", "here"});  // tracked, without parameters
  logger->Log("log_play", ObjectArray{"state", "WIN"});         // no token: nothing
  logger->LogIAP("gem_pack", 4.99, "USD", "receipt-text", ObjectArray{"store", "test"});
  logger->LogAdRevenue("some_source", 0.02, "USD", ObjectArray{"k", "v"});
  const auto records = sdktest::AttributionRecords(h);
  // Five calls leave four records, because the event without a token is dropped. The indexes below
  // follow the order of the calls that were kept.
  ASSERT_EQ(records.size(), 4u);
  // Pairs are read as key, value, key, value, and the number 3 arrives as the text "3".
  EXPECT_EQ(engine::json::Dump(records[0]["callbackParameters"]), R"({"type":"REWARDED","level":"3"})");
  EXPECT_EQ(engine::json::Dump(records[1]["callbackParameters"]), "{}");
  EXPECT_EQ(records[2]["token"], "ia3d4e");
  // The product id is put ahead of the caller's own pairs.
  EXPECT_EQ(engine::json::Dump(records[2]["callbackParameters"]), R"({"product_id":"gem_pack","store":"test"})");
  EXPECT_EQ(records[2]["revenue"], 4.99);
  EXPECT_EQ(records[3]["kind"], "ad_revenue");
  EXPECT_EQ(records[3]["source"], "some_source");
  EXPECT_EQ(engine::json::Dump(records[3]["callbackParameters"]), R"({"k":"v"})");
}

TEST_F(AdjustTest, StartFailsWhenAnAdvertisingTokenIsMissing) {
  // The fixture has set all three advertising tokens; spoiling one is enough to make Init throw.
  Tarvel::TarvelConfig::CONFIG.adjustEventCompleteRewarded = "";
  try {
    Tarvel::AdjustManager::Init();
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "You mush config Adjust in TarvelConfig class");
  }
  // The log line comes before the check that throws, so it is present even though the service was
  // never started.
  EXPECT_TRUE(h.log().Contains("InitAdjust"));
  EXPECT_FALSE(engine::standins::Attribution::IsStarted());
}
