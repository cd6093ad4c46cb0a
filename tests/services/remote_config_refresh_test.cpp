// RemoteConfigRefresh on the manual clock with a file source: pushes that
// come while a fetch runs are folded into one more, a failed fetch or values
// the record refuses leave the values in force, the remote switch turns the
// pushes off, and the player the fetch names reaches an http:// source only.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/game_object.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/remote_config_service.hpp"
#include "sdk_test_support.hpp"
#include "services/firebase_manager.hpp"
#include "services/remote_config.hpp"
#include "services/remote_config_refresh.hpp"

using Tarvel::FirebaseManager;
using Tarvel::RemoteConfig;
using Tarvel::RemoteConfigRefresh;
namespace svc = engine::standins;

namespace {

class RemoteConfigRefreshTest : public sdktest::SdkTest {
 protected:
  void Serve(const std::string& json, const std::string& fetch = "ok") {
    svc::AnalyticsSettings s = svc::Analytics::Settings();
    s.source = WriteDataFile("remote.json", json).string();
    s.fetch = fetch;
    svc::Analytics::Configure(s);
  }
  // The service started and its first values loaded, and the component on an object.
  RemoteConfigRefresh* Start(const std::string& json) {
    Serve(json);
    FirebaseManager::_InitFirebase();
    EXPECT_TRUE(RunUntil([&] { return h.log().Contains("LoadRemoteConfig Complete"); }));
    RemoteConfigRefresh* refresh = engine::GameObject::Create("TarvelSdk")->AddComponent<RemoteConfigRefresh>();
    h.Frames(1);
    return refresh;
  }
};

}  // namespace

TEST_F(RemoteConfigRefreshTest, PushesDuringAFetchAreFoldedIntoOneMoreAndTheNewestIsActivated) {
  RemoteConfigRefresh* refresh = Start(R"({"timeX2Speed": "100"})");
  ASSERT_EQ(RemoteConfig::CONFIG.timeX2Speed, 100);
  Serve(R"({"timeX2Speed": "60"})");
  RemoteConfigRefresh::Pushed(2);
  RemoteConfigRefresh::Pushed(3);  // while version 2's fetch runs
  RemoteConfigRefresh::Pushed(3);  // the same push again
  RemoteConfigRefresh::Pushed(1);  // an older one
  ASSERT_TRUE(RunUntil([&] { return refresh->ActivatedVersion() == 3; }));
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 60);
  EXPECT_EQ(h.log().Count("Remote config: version 3 activated"), 1u);
  EXPECT_EQ(h.log().Count("Remote config: version 2 activated"), 0u) << "made old by the push of 3 while it was fetched";
  EXPECT_EQ(refresh->WaitingVersion(), 0);
}

TEST_F(RemoteConfigRefreshTest, AFailedFetchOrValuesTheRecordRefusesLeaveTheValuesInForce) {
  RemoteConfigRefresh* refresh = Start(R"({"timeX2Speed": "100"})");
  Serve(R"({"timeX2Speed": "60"})", "fail");
  RemoteConfigRefresh::Pushed(2);
  ASSERT_TRUE(RunUntil([&] { return h.log().ContainsError("the fetch of version 2 failed"); }));
  h.Frames(5);
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 100);
  EXPECT_EQ(refresh->ActivatedVersion(), 0);

  Serve(R"({"timeX2Speed": "1.5"})");  // no whole number: no record at all
  RemoteConfigRefresh::Pushed(3);
  ASSERT_TRUE(RunUntil([&] { return h.log().ContainsError("version 3 not activated"); }));
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 100);

  Serve(R"({"timeX2Speed": "45"})");
  RemoteConfigRefresh::Pushed(4);  // the next push tries again
  ASSERT_TRUE(RunUntil([&] { return refresh->ActivatedVersion() == 4; }));
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 45);
}

TEST_F(RemoteConfigRefreshTest, TheRemoteSwitchTurnsThePushesOff) {
  RemoteConfigRefresh* refresh = Start(R"({"timeX2Speed": "100", "remoteConfigRealtime": "false"})");
  Serve(R"({"timeX2Speed": "60"})");
  RemoteConfigRefresh::Pushed(2);
  RunUntil([] { return false; }, 20);
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 100);
  EXPECT_EQ(refresh->PushedVersion(), 0);
  EXPECT_TRUE(h.log().Contains("version 2 published; real-time updates are off"));
}

TEST_F(RemoteConfigRefreshTest, TheFetchNamesThePlayerToAnHttpSourceOnly) {
  RemoteConfigRefresh::SetPlayerSource([] {
    RemoteConfigRefresh::Player p;
    p.id = "p000042";
    p.platform = "4";
    p.version = "3";
    return p;
  });
  Start(R"({"timeX2Speed": "100"})");
  // An http:// source that does not answer: the address it was asked at is
  // in the error line, with the player and without a token.
  svc::AnalyticsSettings s = svc::Analytics::Settings();
  s.source = "http://127.0.0.1:9/remote-config";
  s.fetch = "ok";
  svc::Analytics::Configure(s);
  RemoteConfigRefresh::Pushed(2);
  ASSERT_TRUE(RunUntil([&] { return h.log().ContainsError("the fetch of version 2 failed"); }));
  EXPECT_TRUE(h.log().ContainsError("/remote-config?player=p000042&platform=4&version=3"));
  EXPECT_FALSE(h.log().Contains("token="));
  RemoteConfigRefresh::SetPlayerSource(nullptr);
}
