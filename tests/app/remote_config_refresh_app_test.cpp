// Real-time remote config in the game, headless on the manual clock, against
// the development server: a publish is pushed, fetched for this player and
// activated at the first frame with no popup open (never while one is), and
// the remote switch turns the pushes off.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/app.hpp"
#include "child_process.hpp"
#include "devserver_fixture.hpp"
#include "game/popup_setting.hpp"
#include "log_capture.hpp"
#include "platform/core/scene.hpp"
#include "services/remote_config.hpp"
#include "services/remote_config_refresh.hpp"
#include "telemetry/remote_pref.hpp"
#include "telemetry/server_logger.hpp"
#include "test_paths.hpp"

namespace {

using namespace std::chrono_literals;
using Tarvel::RemoteConfig;
using Tarvel::RemoteConfigRefresh;

// Frames, each followed by a short real-time pause (the server and the
// network threads work in real time), until `done` holds; whether it did.
template <class Done>
bool FramesUntil(app::App& application, Done&& done, std::chrono::milliseconds patience = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < deadline) {
    application.loop().RunFrames(1);
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// PUT /admin/remote-config with the operator token, through node's fetch.
void Publish(const testsupport::DevServer& server, const std::string& templateJson) {
  const std::string script = "fetch(process.argv[1], {method: 'PUT', headers: {Authorization: 'Bearer ' + process.argv[2]}, body: process.argv[3]})"
                             ".then(async (r) => { console.log(r.status, await r.text()); process.exit(r.ok ? 0 : 1); })";
  testsupport::ChildProcess put({"node", "-e", script, server.HttpUrl("/admin/remote-config"),
                                 testsupport::DevServer::kOperatorToken, templateJson},
                                {.output = true, .errorToo = true});
  ASSERT_EQ(put.Wait(30s), 0) << put.Output();
}

// The value for this game's platform ("4", which the fetch names) is
// `timeX2Speed`; every other fetch gets 99.
std::string Template(const std::string& timeX2Speed, const std::string& realtime = "true") {
  return R"({"parameters": {"timeX2Speed": {"defaultValue": "99", "conditionalValues": {"thisGame": ")" + timeX2Speed +
         R"("}}, "remoteConfigRealtime": {"defaultValue": ")" + realtime +
         R"("}}, "conditions": [{"name": "thisGame", "platforms": ["4"]}]})";
}

// The component the SDK's object carries: it hears the pushes over the game
// server's connection and names this player in its fetches.
RemoteConfigRefresh* Refresh() {
  RemoteConfigRefresh* refresh = RemoteConfigRefresh::Instance();
  EXPECT_NE(refresh, nullptr) << "the SDK's object carries it";
  return refresh;
}

}  // namespace

TEST(RemoteConfigRefresh, APublishIsActivatedAtTheFirstFrameWithoutAPopupAndThePushesCanBeTurnedOff) {
  testsupport::DevServer server;
  testsupport::TempDir data;
  app::AppOptions options;
  options.headless = true;
  options.dataDir = data.Path().string();
  options.server = server.Url();
  options.remoteConfig = server.HttpUrl("/remote-config");
  app::App application(options);
  testsupport::LogCapture log;

  ASSERT_TRUE(FramesUntil(application, [] { return engine::SceneManagement::GetActiveScene()->name() == "Game"; }));
  const auto& pref = Tarvel::Core::Pref::RemotePref::Instance();
  // Introduced to the server (so in its application's room).
  ASSERT_TRUE(FramesUntil(application, [&] {
    return Tarvel::ServerLogger::Instance() && Tarvel::ServerLogger::Instance()->SocketManager() && pref.UserInfo && pref.UserInfo->id;
  }));
  RemoteConfigRefresh* refresh = Refresh();
  const int64_t before = RemoteConfig::CONFIG.timeX2Speed;
  ASSERT_NE(before, 45);

  // Published while a popup is open: fetched, but not activated until it closes.
  PopupSetting::INSTANCE()->Show({});
  Publish(server, Template("45"));
  ASSERT_TRUE(FramesUntil(application, [&] { return refresh->WaitingVersion() == 2; }));
  application.loop().RunFrames(30);
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, before);
  EXPECT_EQ(refresh->ActivatedVersion(), 0);
  EXPECT_FALSE(log.Contains("Remote config: version 2 activated"));
  PopupSetting::INSTANCE()->Close();
  ASSERT_TRUE(FramesUntil(application, [&] { return refresh->ActivatedVersion() == 2; }));
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 45);
  EXPECT_EQ(log.Count("Remote config: version 2 activated"), 1u);

  // The remote switch off (it comes with version 3), then version 4 is left.
  Publish(server, Template("30", "false"));
  ASSERT_TRUE(FramesUntil(application, [&] { return refresh->ActivatedVersion() == 3; }));
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 30);
  Publish(server, Template("20", "false"));
  ASSERT_TRUE(FramesUntil(application, [&] { return log.Contains("version 4 published; real-time updates are off"); }));
  application.loop().RunFrames(30);
  EXPECT_EQ(RemoteConfig::CONFIG.timeX2Speed, 30);
  EXPECT_EQ(refresh->ActivatedVersion(), 3);
}
