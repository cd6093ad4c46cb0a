// The SDK start-up: install time, then the services in order, unguarded.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "../services/sdk_test_support.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/pref_store.hpp"
#include "telemetry/remote_pref.hpp"
#include "telemetry/server_logger.hpp"
#include "telemetry/splash_scene_flag.hpp"
#include "telemetry/tarvel_sdk.hpp"

using Tarvel::ServerLogger;
using Tarvel::TarvelSdk;

namespace {

class TarvelSdkStartUp : public sdktest::SdkTest {
 protected:
  TarvelSdkStartUp() {
    // Must be set before RuntimeInit: with the flag false, start-up goes no further than the
    // install time.
    Tarvel::SplashSceneFlag::isInitialized = true;
    // CONFIG is shared static state, so the values are assigned anew for each test on this
    // fixture.
    auto& c = Tarvel::TarvelConfig::CONFIG;
    c.tarvelAppId = 7;
    c.adjustAppToken = "t4rv3l1ft2k6";
    c.adjustEventShowInterstitial = "si7k2m";
    c.adjustEventShowRewarded = "sr4p9x";
    c.adjustEventCompleteRewarded = "cr8d3q";
    // Created, not yet active: no connection is opened.
    h.Build([&] {
      auto* go = engine::GameObject::Create("TarvelSdk");
      client = go->AddComponent<ServerLogger>();
      return go;
    });
  }
  // The flag is static and outlives the fixture; clearing it keeps the splash state from leaking
  // into later tests.
  ~TarvelSdkStartUp() override { Tarvel::SplashSceneFlag::isInitialized = false; }

  // Whether the lines appear in the log in this order.
  bool LoggedInOrder(const std::vector<std::string>& lines) {
    const auto texts = h.log().Texts();
    auto at = texts.begin();
    for (const auto& line : lines) {
      // Each search resumes at the previous match, so unrelated lines may lie in between, but a
      // line found only earlier in the log fails. Lines must match whole, spelling and double
      // spaces included.
      at = std::find(at, texts.end(), line);
      if (at == texts.end()) return false;
    }
    return true;
  }

  // Cast to float to compare like with like: the install time is kept as a float, which rounds
  // large second counts.
  float NowSeconds() const { return static_cast<float>(wall.NowMillis() / 1000); }

  ServerLogger* client = nullptr;
};

}  // namespace

TEST_F(TarvelSdkStartUp, RunsItsStepsInOrderAndOpensTheSdk) {
  TarvelSdk::RuntimeInit();
  EXPECT_TRUE(LoggedInOrder({"Init TarvelSDK", "Init ServerLogger", "tesst2  7", "InitAdjust", "InitFirebase"}));
  EXPECT_NE(Tarvel::TarvelAdsSdk::CurrentAdsManager(), nullptr);
  EXPECT_TRUE(TarvelSdk::isInitialized);
  EXPECT_EQ(client->appId, 7);
  EXPECT_EQ(client->appVersion, ServerLogger::GetAppVersion());
  EXPECT_EQ(TarvelSdk::timeInstall, NowSeconds());
  EXPECT_EQ(engine::PrefStore::Default().GetFloat("pref_time_install", 0), NowSeconds());
}

TEST_F(TarvelSdkStartUp, TheInstallTimeIsTheFirstStartsForGood) {
  TarvelSdk::RuntimeInit();
  const float first = TarvelSdk::timeInstall;
  // Ten days is 864,000 seconds. Even for a clock value between 2^30 and 2^31, where a float moves
  // in steps of 128, that is a clear difference, so rounding cannot hide a rewritten install time.
  wall.AdvanceMillis(10LL * 24 * 3600 * 1000);
  engine::ProcessState::Reset();  // the next run
  TarvelSdk::RuntimeInit();
  // Equality means the second start took the stored value and not the clock.
  EXPECT_EQ(TarvelSdk::timeInstall, first);
}

TEST_F(TarvelSdkStartUp, WithoutASplashSceneOnlyTheInstallTimeIsEstablished) {
  // Undoes the constructor's setting. The install time is still expected below, so it cannot
  // depend on this flag.
  Tarvel::SplashSceneFlag::isInitialized = false;
  TarvelSdk::RuntimeInit();
  EXPECT_EQ(TarvelSdk::timeInstall, NowSeconds());
  EXPECT_FALSE(h.log().Contains("Init ServerLogger"));
  EXPECT_FALSE(TarvelSdk::isInitialized);
}

TEST_F(TarvelSdkStartUp, AnErrorEndsTheStartUpWhereItHappens) {
  // An empty token makes start-up throw after "InitAdjust" is logged. The later steps never run,
  // so there is no ads manager and isInitialized stays false.
  Tarvel::TarvelConfig::CONFIG.adjustEventCompleteRewarded.clear();
  EXPECT_THROW(TarvelSdk::RuntimeInit(), std::runtime_error);
  EXPECT_TRUE(h.log().Contains("InitAdjust"));
  EXPECT_FALSE(h.log().Contains("InitFirebase"));
  EXPECT_EQ(Tarvel::TarvelAdsSdk::CurrentAdsManager(), nullptr);
  EXPECT_FALSE(TarvelSdk::isInitialized);
}
