// The game as a real process, killed with SIGKILL at moments a phone would
// end it: what the player did must be in the store afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devserver_fixture.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/game_data.hpp"
#include "game_process.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

using namespace std::chrono_literals;

namespace {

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

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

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
                         [](const auto& info) { return std::string(info.param.name); });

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
