// Sdk::Start and Sdk::Stop: the start-up's steps in order with their texts,
// the services a game leaves out, its own folders and resources, the
// install time, and the clean quit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../services/sdk_test_support.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/pref_store.hpp"
#include "telemetry/sdk_start.hpp"
#include "telemetry/server_logger.hpp"
#include "telemetry/tarvel_sdk.hpp"

using Tarvel::Sdk;
using Tarvel::SdkOptions;
using Tarvel::ServerLogger;
using Tarvel::TarvelSdk;

namespace {

namespace fs = std::filesystem;

// Whether a process other than this one could take the lock of `dir` now
// (fcntl locks do not shut out their own process). The child only makes
// system calls: this process has threads.
bool AnotherProcessCouldLock(const fs::path& dir, const std::string& lockFile) {
  const std::string file = (dir / lockFile).string();
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    _exit(fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

fs::perms ModeOf(const fs::path& dir) { return fs::status(dir).permissions() & fs::perms::all; }

class SdkStart : public sdktest::SdkTest {
 protected:
  ~SdkStart() override {
    if (Sdk::Started()) Sdk::Stop();
    if (xdgWas_) setenv("XDG_DATA_HOME", xdgWas_->c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }

  // A game of the studio's: its own data folder and assets under this
  // test's folder, no game server to reach, the attribution keys given.
  SdkOptions Game(const std::string& name) {
    SdkOptions o;
    o.appId = 7;
    o.packageId = "com.studio." + name;
    o.version = "1.3";
    o.dataDirectory = h.dataDir() / name / "data";
    o.assetsDirectory = h.dataDir() / name / "assets";
    fs::create_directories(o.assetsDirectory);
    o.serverAddress = "ws://127.0.0.1:9/socket.io/";
    o.keys = {{"adjustAppToken", "t4rv3l1ft2k6"},
              {"adjustEventShowInterstitial", "si7k2m"},
              {"adjustEventShowRewarded", "sr4p9x"},
              {"adjustEventCompleteRewarded", "cr8d3q"}};
    o.quitWait = std::chrono::milliseconds(0);
    return o;
  }

  // The data home of this test ($XDG_DATA_HOME), for folders named by name.
  fs::path UseDataHome() {
    if (const char* was = std::getenv("XDG_DATA_HOME")) xdgWas_ = was;
    const fs::path home = h.dataDir() / "home";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    return home;
  }

  // Whether the lines appear in the log in this order.
  bool LoggedInOrder(const std::vector<std::string>& lines) {
    const auto texts = h.log().Texts();
    auto at = texts.begin();
    for (const auto& line : lines) {
      at = std::find(at, texts.end(), line);
      if (at == texts.end()) return false;
    }
    return true;
  }

  int LinesContaining(const std::string& piece) {
    const auto texts = h.log().Texts();
    return static_cast<int>(
        std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(piece) != std::string::npos; }));
  }

  float NowSeconds() const { return static_cast<float>(wall.NowMillis() / 1000); }

  std::optional<std::string> xdgWas_;
};

}  // namespace

TEST_F(SdkStart, RunsTheStartUpInOrderAndOpensTheSdk) {
  Sdk::Start(Game("tower"));
  EXPECT_TRUE(LoggedInOrder({"Init TarvelSDK", "Init ServerLogger", "tesst2  7", "InitAdjust", "InitFirebase"}));
  EXPECT_TRUE(TarvelSdk::isInitialized);
  EXPECT_TRUE(TarvelSdk::IsOpen());
  EXPECT_NE(Tarvel::TarvelAdsSdk::CurrentAdsManager(), nullptr);
  ServerLogger* client = ServerLogger::Instance();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->appId, 7);
  EXPECT_EQ(client->appVersion, 3);
  EXPECT_EQ(client->packageName, "com.studio.tower");
  EXPECT_EQ(TarvelSdk::timeInstall, NowSeconds());
  EXPECT_EQ(engine::PrefStore::Default().GetFloat("pref_time_install", 0), NowSeconds());
  EXPECT_EQ(engine::PrefStore::DefaultFile(), h.dataDir() / "tower" / "data" / "prefs.db");
}

TEST_F(SdkStart, TheInstallTimeIsTheFirstStartsForGood) {
  Sdk::Start(Game("tower"));
  const float first = TarvelSdk::timeInstall;
  Sdk::Stop();
  wall.AdvanceMillis(10LL * 24 * 3600 * 1000);
  engine::ProcessState::Reset();  // the next run
  Sdk::Start(Game("tower"));
  EXPECT_EQ(TarvelSdk::timeInstall, first);
  EXPECT_NE(NowSeconds(), first);
}

// A step that fails ends the start-up there and leaves the SDK closed; the
// steps after it are not run. Left out, a service's step is not run at all
// and the rest start.
TEST_F(SdkStart, AFailedStepEndsTheStartUpWhereALeftOutServiceIsSkipped) {
  struct Case {
    const char* what;
    bool attribution;
    const char* version;
    const char* raised;  // empty: starts
    bool keys;
    bool adjust, firebase, open;
  } const cases[] = {
      {"no attribution keys", true, "1.3", "You mush config Adjust in TarvelConfig class", false, true, false, false},
      {"attribution left out", false, "1.3", "", false, false, true, true},
      {"a version of another form", true, "3.1.4",
       "Version Code format invalid. You murst use format: 1.1, 1.2, 1.3, ...", true, false, false, false},
      {"a version a.b", true, "2.5", "", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sdktest::ResetServiceLayer(sdktest::QuickAds());
    h.log().Clear();
    SdkOptions o = Game("tower");
    if (!c.keys) o.keys.erase("adjustEventCompleteRewarded");
    o.services.attribution = c.attribution;
    o.version = c.version;
    if (*c.raised) {
      try {
        Sdk::Start(o);
        ADD_FAILURE() << "started";
      } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), c.raised);
      }
    } else {
      EXPECT_NO_THROW(Sdk::Start(o));
    }
    EXPECT_EQ(h.log().Contains("InitAdjust"), c.adjust);
    EXPECT_EQ(h.log().Contains("InitFirebase"), c.firebase);
    EXPECT_EQ(Tarvel::TarvelAdsSdk::CurrentAdsManager() != nullptr, c.open);
    EXPECT_EQ(TarvelSdk::isInitialized, c.open);
    EXPECT_TRUE(Sdk::Started());
    Sdk::Stop();
    EXPECT_FALSE(TarvelSdk::isInitialized);
  }
}

// A rewarded ad of a game without attribution: logged to the event
// back-ends and the analytics, its revenue and events tracked nowhere and
// no line about the missing service.
TEST_F(SdkStart, WithoutAttributionAnAdIsLoggedToTheRestAndTracksNothing) {
  SdkOptions o = Game("tower");
  o.keys = {{"maxRewarded", "9b7e2c4f1a0d3e58"}};
  o.services.attribution = false;
  Sdk::Start(o);
  ASSERT_TRUE(RunUntil([] { return Tarvel::TarvelAdsSdk::IsRewardedReady() && Tarvel::FirebaseManager::firebaseInitialized; }));
  h.Seconds(3.5);  // past the spacing of ad logs
  bool rewarded = false;
  Tarvel::TarvelAdsSdk::ShowRewarded([&](bool ok) { rewarded = ok; }, "Tower_Revive");
  ASSERT_TRUE(RunUntil([&] { return rewarded; }, 400));
  for (const char* state : {"SHOW", "COMPLETE"}) {
    EXPECT_TRUE(h.log().Contains(std::string(R"(TarvelLogger: eventName=log_ads, params=["type","REWARDED","state",")") +
                                 state + R"(","placement","Tower_Revive"])"))
        << state;
  }
  EXPECT_TRUE(RunUntil([&] {
    for (const auto& e : sdktest::ReadJsonLines(engine::Paths::DataDirectory() / "analytics.jsonl"))
      if (e["event"] == "ad_complete_rewarded") return true;
    return false;
  }));
  EXPECT_EQ(LinesContaining("Attribution"), 0) << ::testing::PrintToString(h.log().Texts());
  EXPECT_FALSE(fs::exists(engine::Paths::DataDirectory() / "attribution.jsonl"));
}

// Two games on one machine: each its own 0700 folder under the data home
// with its own store and lock, each its own build configuration, and a
// game without one reads nobody else's (not the source tree's either).
TEST_F(SdkStart, TwoGamesKeepTheirOwnFoldersLocksAndResources) {
  const fs::path home = UseDataHome();
  const mode_t umaskWas = ::umask(022);
  SdkOptions tower = Game("tower");
  tower.dataDirectory.clear();
  tower.dataFolderName = "tower";
  tower.appId = -1;
  std::ofstream(tower.assetsDirectory / "tarvel-service.txt") << "tarvelAppId=11\n";
  SdkOptions maze = Game("maze");
  maze.dataDirectory.clear();
  maze.dataFolderName = "maze";
  maze.appId = -1;

  Sdk::Start(tower);
  EXPECT_TRUE(h.log().Contains("tesst2  11"));
  engine::PrefStore::Default().SetInt("tower_floors", 12);
  EXPECT_FALSE(AnotherProcessCouldLock(home / "tower", "tower.lock"));
  Sdk::Stop();

  engine::ProcessState::Reset();
  h.log().Clear();
  Sdk::Start(maze);
  EXPECT_EQ(LinesContaining("no tarvel-service in " + maze.assetsDirectory.string()), 1);
  EXPECT_TRUE(h.log().Contains("tesst2  -1"));
  EXPECT_EQ(engine::PrefStore::Default().GetInt("tower_floors", 0), 0);
  EXPECT_FALSE(AnotherProcessCouldLock(home / "maze", "maze.lock"));
  EXPECT_TRUE(AnotherProcessCouldLock(home / "tower", "tower.lock"));
  Sdk::Stop();

  for (const char* name : {"tower", "maze"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ModeOf(home / name), fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(home / name / "prefs.db"));
  }
  EXPECT_EQ(ModeOf(home), fs::perms::owner_all);
  ::umask(umaskWas);
}

TEST_F(SdkStart, AHeldFolderOrBadOptionsStartNothing) {
  SdkOptions nameless = Game("tower");
  nameless.dataDirectory.clear();
  nameless.dataFolderName = "../elsewhere";
  EXPECT_THROW(Sdk::Start(nameless), Tarvel::SdkStartError);
  EXPECT_FALSE(Sdk::Started());

  Sdk::Start(Game("tower"));
  EXPECT_THROW(Sdk::Start(Game("tower")), Tarvel::SdkStartError);
  EXPECT_TRUE(Sdk::Started());
  EXPECT_EQ(LinesContaining("Init TarvelSDK"), 1);
}

// Stop: the session reported into the outbox, the store closed with it
// (kept for the next run), the connection closed and the SDK closed.
TEST_F(SdkStart, StopReportsTheSessionAndKeepsItForTheNextRun) {
  SdkOptions o = Game("tower");
  Sdk::Start(o);
  h.Seconds(2);
  Sdk::Stop();
  EXPECT_FALSE(Sdk::Started());
  EXPECT_FALSE(TarvelSdk::isInitialized);
  h.Frames(1);  // the SDK's object goes at the end of a frame
  EXPECT_EQ(ServerLogger::Instance(), nullptr);

  engine::ProcessState::Reset();
  Sdk::Start(o);
  h.Frames(1);
  EXPECT_GE(TarvelSdk::KeptReports(), 1u);
}
