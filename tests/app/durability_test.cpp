// The game as a real process, killed with SIGKILL at moments a phone would
// end it: what the player did must be in the store afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "devserver_fixture.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/game_data.hpp"
#include "game_process.hpp"
#include "param_names.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

using namespace std::chrono_literals;

namespace {

using testsupport::PrintTo;

// The progress record as the next start would read it.
GameData StoredRecord(const std::filesystem::path& dataDir) {
  engine::PrefStore::OpenDefault(dataDir / "prefs.db");
  const std::string stored = TarvelCommon::AntiCheatPref::GetString("GameData", std::nullopt).value_or("{}");
  engine::PrefStore::CloseDefault();
  return engine::json::FromJson<GameData>(stored);
}

struct KillCase {
  const char* name;
  const char* afterTheLift;           // script lines between the lift and the mark
  std::chrono::milliseconds killAfter;  // from the mark to SIGKILL
};

class KilledGame : public ::testing::TestWithParam<KillCase> {};

// The lift is credited and saved to the store's memory; nothing else flushes
// the store after it, so only the flush rules can bring it to the disk.
TEST_P(KilledGame, KeepsTheLiftItHadMade) {
  testsupport::TempDir dir;
  const auto script = dir.Path() / "play.txt";
  std::ofstream(script) << "wait 4\ntap Canvas/BtnLifting\nwait 2\n" << GetParam().afterTheLift
                        << "log READY-TO-BE-KILLED\nidle 60\n";
  testsupport::GameProcess game({"--headless", "--fast", "--script", script.string(), "--data-dir",
                                 (dir.Path() / "data").string(), "--server", "ws://127.0.0.1:9/socket.io/"});
  ASSERT_TRUE(game.WaitForLine("READY-TO-BE-KILLED", 60s)) << game.Output();
  std::this_thread::sleep_for(GetParam().killAfter);
  game.Kill(SIGKILL);
  ASSERT_EQ(game.Wait(10s), 128 + SIGKILL) << game.Output();

  const GameData record = StoredRecord(dir.Path() / "data");
  EXPECT_GT(record.totalStrength, 0) << "the lift was lost\n" << game.Output();
  EXPECT_EQ(record.strength, record.totalStrength);
}

INSTANTIATE_TEST_SUITE_P(Durability, KilledGame,
                         ::testing::Values(KillCase{"WhilePaused", "pause true\n", 20ms},
                                           KillCase{"AfterLosingFocus", "focus false\n", 20ms},
                                           KillCase{"OneAndAHalfSecondsAfterTheChange", "", 1500ms}),
                         testsupport::CaseName());

}  // namespace

// The store and the log hold the access token and the install identifier.
TEST(PrivateFiles, TheDataFolderAndItsFilesAreTheOwnersAlone) {
  testsupport::TempDir dir;
  const auto data = dir.Path() / "data";
  testsupport::GameProcess game({"--headless", "--fast", "--seconds", "5", "--data-dir", data.string(), "--server",
                                 "ws://127.0.0.1:9/socket.io/"});
  ASSERT_EQ(game.Wait(60s), 0) << game.Output();
  struct stat st {};
  ASSERT_EQ(stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* name : {"prefs.db", "tarvel-lift.log", "attribution_id"}) {
    ASSERT_EQ(stat((data / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

// A report made offline is in the store the moment the game loses focus: a
// game killed then still delivers it, from its next run, after that run's
// introduction.
TEST(Durability, AReportOfAKilledOfflineRunReachesTheServerFromTheNextRun) {
  testsupport::TempDir dir;
  const auto data = (dir.Path() / "data").string();
  const auto offlineScript = dir.Path() / "offline.txt";
  std::ofstream(offlineScript) << "wait 4\nfocus false\nlog READY-TO-BE-KILLED\nidle 60\n";
  {
    testsupport::GameProcess game({"--headless", "--fast", "--script", offlineScript.string(), "--data-dir", data, "--server",
                                   "ws://127.0.0.1:9/socket.io/"});
    ASSERT_TRUE(game.WaitForLine("READY-TO-BE-KILLED", 60s)) << game.Output();
    std::this_thread::sleep_for(20ms);
    game.Kill(SIGKILL);
    ASSERT_EQ(game.Wait(10s), 128 + SIGKILL) << game.Output();
  }

  testsupport::DevServer server;
  const auto onlineScript = dir.Path() / "online.txt";
  std::ofstream(onlineScript) << "idle 3\n";
  testsupport::GameProcess next({"--headless", "--fast", "--script", onlineScript.string(), "--data-dir", data, "--server",
                                 server.Url()});
  ASSERT_EQ(next.Wait(60s), 0) << next.Output();
  const nlohmann::json state = server.DebugState();
  std::vector<std::string> order;
  for (const auto& r : state["received"]) {
    if (r["event"] == "game_session" && r["args"][0]["launchCount"] == 1) order.push_back("killed run's game_session");
    if (r["event"] == "init_session") order.push_back("init_session");
  }
  ASSERT_GE(order.size(), 2u) << state.dump();
  EXPECT_EQ(order[0], "init_session");
  EXPECT_EQ(order[1], "killed run's game_session") << state.dump();
}

namespace {

// An application kept in a static made with it (a benchmark's), destroyed
// among the statics at exit after every one its play made since.
struct ApplicationKeptInAStatic {
  explicit ApplicationKeptInAStatic(const app::AppOptions& options) : application(options) {}
  app::App application;
};

enum class Kept { InAStaticMadeWithIt, InAStaticPointerMadeBefore };

// Plays a minute, notes the progress made, and leaves the quit to exit.
[[noreturn]] void PlayAndExit(const std::filesystem::path& data, const std::filesystem::path& note, Kept kept) {
  app::AppOptions options;
  options.headless = true;
  options.fast = true;
  options.autoplay = true;
  options.dataDir = data.string();
  options.server = "ws://127.0.0.1:9/socket.io/";
  app::App* application = nullptr;
  if (kept == Kept::InAStaticMadeWithIt) {
    static ApplicationKeptInAStatic made(options);
    application = &made.application;
  } else {
    static std::unique_ptr<app::App> pointer;
    pointer = std::make_unique<app::App>(options);
    application = pointer.get();
  }
  application->loop().RunSeconds(60);
  std::ofstream(note) << GameData::INSTANCE->totalStrength;
  std::exit(0);
}

}  // namespace

// An application still alive at exit quits then: the last save is written
// and the process ends cleanly (under the address sanitizer too). Each case
// runs in a process of its own (the test binary again), which takes its
// folder from the parent.
TEST(Durability, AnApplicationAliveAtExitWritesTheLastSave) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    Kept kept;
  };
  const Case cases[] = {
      {"kept in a static made with it", Kept::InAStaticMadeWithIt},
      {"kept in a static pointer made before it", Kept::InAStaticPointerMadeBefore},
  };
  constexpr const char* kDirVariable = "TARVEL_TEST_APP_AT_EXIT_DIR";
  const bool child = std::getenv(kDirVariable) != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<testsupport::TempDir> dir;
    if (!child) {
      dir.emplace();
      ::setenv(kDirVariable, dir->Path().c_str(), 1);
    }
    const std::filesystem::path root = std::getenv(kDirVariable);
    EXPECT_EXIT(PlayAndExit(root / "data", root / "played", c.kept), ::testing::ExitedWithCode(0), "");
    if (child) continue;
    int64_t played = -1;
    std::ifstream(root / "played") >> played;
    EXPECT_GT(played, 0);
    EXPECT_EQ(StoredRecord(root / "data").totalStrength, played);
  }
  if (!child) ::unsetenv(kDirVariable);
}
