#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "drain_until.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/game_data.hpp"
#include "game_process.hpp"
#include "game_test_scene.hpp"
#include "param_names.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"
#include "platform/ui/tap.hpp"
#include "services/remote_config.hpp"
#include "services/tarvel_config.hpp"
#include "test_paths.hpp"

namespace {

using testsupport::PrintTo;

// A quarter second is exact in binary, so whole seconds add up without rounding and a test can
// stop on exactly 0.
constexpr double FRAME = 0.25;

// The two boosts share one shape; each case names its parts.
struct Boost {
  const char* name;
  void (ViewCurrentItem::*start)();
  bool ViewCurrentItem::*flag;
  TarvelCommon::TextCountDown* gametest::GameTestScene::*countDown;
  engine::Ref<engine::Button> GameController::*button;
  int64_t Tarvel::RemoteConfig::*seconds;
  const char* buttonPath;
};

const Boost BOOSTS[] = {
    {"double speed", &ViewCurrentItem::SetX2Speed, &ViewCurrentItem::x2Speed,
     &gametest::GameTestScene::countDownX2Speed, &GameController::btnX2Speed, &Tarvel::RemoteConfig::timeX2Speed,
     "Canvas/BtnX2Speed"},
    {"auto-lift", &ViewCurrentItem::SetAutoClick, &ViewCurrentItem::autoClick,
     &gametest::GameTestScene::countDownAutoClick, &GameController::btnAutoClick,
     &Tarvel::RemoteConfig::timeAutoClick, "Canvas/BtnAutoClick"},
};

class Boosts : public ::testing::TestWithParam<Boost> {
 protected:
  void SetUp() override { h.Frames(1); }

  const Boost& boost() const { return GetParam(); }
  void Start() { (scene.view->*boost().start)(); }
  bool On() const { return scene.view->*boost().flag; }
  TarvelCommon::TextCountDown* CountDown() const { return scene.*boost().countDown; }
  engine::GameObject* ButtonObject() const { return (scene.controller->*boost().button)->gameObject; }
  void SetSeconds(int64_t s) { Tarvel::RemoteConfig::CONFIG.*boost().seconds = s; }

  // Must stay above the scene, which is built from it; members are constructed in declaration
  // order.
  testsupport::Harness h{FRAME};
  gametest::GameTestScene scene{h};
};

}  // namespace

TEST_P(Boosts, RunsForTheRemoteTimeWithItsCountDownShownAndItsButtonHidden) {
  SetSeconds(10);
  Start();
  EXPECT_TRUE(On());
  EXPECT_TRUE(CountDown()->gameObject->activeSelf());
  EXPECT_FALSE(ButtonObject()->activeSelf());
  h.Frames(1);
  // 10 - 0.25 = 9.75 reads "9": the label drops the fraction.
  EXPECT_EQ(CountDown()->textTarget->text, "9");

  h.Seconds(10 - FRAME);  // exactly 10 s: the count-down has reached 0, not passed it
  EXPECT_TRUE(On());
  h.Frames(1);
  EXPECT_FALSE(On());
  EXPECT_FALSE(CountDown()->gameObject->activeSelf());
  EXPECT_TRUE(ButtonObject()->activeSelf());
  EXPECT_EQ(CountDown()->textTarget->text, "0");
}

TEST_P(Boosts, ASecondStartWhileItRunsKeepsTheFirstCountDown) {
  SetSeconds(10);
  Start();
  h.Seconds(4);
  SetSeconds(100);
  Start();
  EXPECT_NEAR(CountDown()->CurrentTime(), 6, 1e-4);
  // The extra frame is needed because a boost is still on when its count-down stands at 0.
  h.Seconds(6 + FRAME);
  EXPECT_FALSE(On());
}

TEST_P(Boosts, ARemoteTimeOfZeroLastsOneFrame) {
  SetSeconds(0);
  Start();
  EXPECT_TRUE(On());
  h.Frames(1);
  EXPECT_FALSE(On());
  EXPECT_TRUE(ButtonObject()->activeSelf());
}

TEST_P(Boosts, TheButtonStartsTheBoostOnlyWhenTheRewardIsEarned) {
  // No ad back-end: the facade answers at once, not earned.
  ASSERT_TRUE(engine::ui::ClickButton(boost().buttonPath));
  EXPECT_FALSE(On());
  EXPECT_TRUE(ButtonObject()->activeSelf());
  // Advertising off for this build: every reward is granted at once.
  Tarvel::TarvelConfig::CONFIG.freeAds = true;
  ASSERT_TRUE(engine::ui::ClickButton(boost().buttonPath));
  EXPECT_TRUE(On());
  EXPECT_FALSE(ButtonObject()->activeSelf());
}

// The record as the next start reads it: the store's own text, not the
// instance in memory.
double StoredLeft(double BoostData::*left) {
  BoostData::Init();
  return (*BoostData::INSTANCE).*left;
}

TEST_P(Boosts, ItsTimeLeftIsKeptInARecordOfItsOwnWhileItRuns) {
  double BoostData::*left = std::string(boost().name) == "double speed" ? &BoostData::x2SpeedLeft
                                                                         : &BoostData::autoClickLeft;
  SetSeconds(10);
  Start();
  h.Frames(1);
  EXPECT_GT(StoredLeft(left), 9) << "saved as it starts";
  h.Seconds(3);
  EXPECT_NEAR(StoredLeft(left), CountDown()->CurrentTime(), ViewCurrentItem::BOOST_SAVE_STEP + 1e-4);
  h.Pause(true);
  EXPECT_EQ(StoredLeft(left), CountDown()->CurrentTime()) << "exact at a pause";
  h.Pause(false);
  h.Seconds(8);
  ASSERT_FALSE(On());
  EXPECT_EQ(StoredLeft(left), 0) << "over: nothing to resume";
}

INSTANTIATE_TEST_SUITE_P(BothBoosts, Boosts, ::testing::ValuesIn(BOOSTS), testsupport::CaseName());

TEST(AutoLift, SkipsTheWaitAndThenEndsWithItsCountDown) {
  testsupport::Harness h(1.0 / 60.0);
  gametest::GameTestScene scene(h);
  h.Frames(1);
  Tarvel::RemoteConfig::CONFIG.timeAutoClick = 3;
  scene.view->SetAutoClick();
  int lifts = 0;
  bool wasWaiting = scene.view->IsWaiting();
  for (int i = 0; i < 180; ++i) {
    h.Frames(1);
    // Counts the change from waiting to not waiting, which marks the start of a lift. At 61 frames
    // a lift, a fourth start would come 183 frames after the first, outside the 180 stepped here.
    if (wasWaiting && !scene.view->IsWaiting()) ++lifts;
    wasWaiting = scene.view->IsWaiting();
  }
  // One lift every lifting phase plus a frame: 3 in 3 s (L = 1).
  EXPECT_EQ(lifts, 3);
  h.Seconds(0.1);
  EXPECT_FALSE(scene.view->autoClick);
}

// ---------------------------------------------------------------------------
// Across runs: the game's executable, on one data folder.

namespace {

using namespace std::chrono_literals;

// The boosts' record as it is on disk now, read beside a running game
// (read-only, as any other tool may); none while the file lacks it.
std::optional<BoostData> BoostsOnDisk(const std::filesystem::path& dataDir) {
  sqlite3* db = nullptr;
  std::optional<std::string> text;
  const std::string file = (dataDir / "prefs.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* row = nullptr;
    const char* query = "SELECT value FROM prefs WHERE key = 'anticheat_BoostData' AND type = 'string'";
    if (sqlite3_prepare_v2(db, query, -1, &row, nullptr) == SQLITE_OK && sqlite3_step(row) == SQLITE_ROW)
      text = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    sqlite3_finalize(row);
  }
  sqlite3_close(db);
  if (!text) return std::nullopt;
  const std::optional<std::string> plain = TarvelCommon::AntiCheatPref::Decrypt(*text);
  if (!plain) return std::nullopt;
  return engine::json::FromJson<BoostData>(*plain);
}

// The boosts' record as the next start reads it.
BoostData StoredBoosts(const std::filesystem::path& dataDir) {
  engine::PrefStore::OpenDefault(dataDir / "prefs.db");
  BoostData::Init();
  const BoostData stored = *BoostData::INSTANCE;
  BoostData::INSTANCE.reset();
  engine::PrefStore::CloseDefault();
  return stored;
}

struct RestartCase {
  const char* name;
  bool killed;  // SIGKILL while the boost runs; else the script quits
};

class BoostAcrossARestart : public ::testing::TestWithParam<RestartCase> {
 protected:
  std::vector<std::string> Args(const std::string& script) const {
    return {"--headless", "--fast", "--script", script, "--data-dir", data.string(), "--server",
            "ws://127.0.0.1:9/socket.io/", "--remote-config", remoteValues.string()};
  }

  testsupport::TempDir dir;
  const std::filesystem::path data = dir.Path() / "data";
  const std::filesystem::path remoteValues = dir.Path() / "remote.json";  // none: the built-in 120 s boosts
};

}  // namespace

// Double speed bought with the stand-in's rewarded ad (5 s), then 10 s of
// play: about 115 s are left. The next run resumes the boost with what the
// store held, and counts it down from there.
TEST_P(BoostAcrossARestart, ResumesWithTheTimeItHadLeft) {
  std::ofstream(remoteValues) << "{}";
  const auto script = dir.Path() / "boost.txt";
  std::ofstream(script) << "wait-for Canvas/BtnX2Speed 30\nwait 2\ntap Canvas/BtnX2Speed\nwait 10\n"
                        << "log BOOST-RUNNING\n"
                        << (GetParam().killed ? "idle 60\n" : "quit\n");
  double left = 0;
  {
    testsupport::GameProcess game(Args(script.string()));
    ASSERT_TRUE(game.WaitForLine("BOOST-RUNNING", 60s)) << game.Output();
    if (GetParam().killed) {
      // Killed once the store's own flushes (no pause, no quit) have put a
      // time counted down in real play on disk.
      std::optional<BoostData> onDisk;
      testsupport::WaitUntil(
          [&] {
            onDisk = BoostsOnDisk(data);
            return onDisk && onDisk->x2SpeedLeft > 0 && onDisk->x2SpeedLeft < 112;
          },
          30s);
      ASSERT_TRUE(onDisk) << "the boost's time was never written\n" << game.Output();
      ASSERT_LT(onDisk->x2SpeedLeft, 112) << "the boost's time on disk does not follow the play\n" << game.Output();
      game.Kill(SIGKILL);
      ASSERT_EQ(game.Wait(10s), 128 + SIGKILL) << game.Output();
    } else {
      ASSERT_EQ(game.Wait(60s), 0) << game.Output();
    }
    const BoostData stored = StoredBoosts(data);
    left = stored.x2SpeedLeft;
    EXPECT_EQ(stored.autoClickLeft, 0);
    if (GetParam().killed) {
      EXPECT_GT(left, 100) << game.Output();
      EXPECT_LT(left, 112) << game.Output();
    } else {
      EXPECT_GT(left, 113) << game.Output();  // the quit writes the time exactly
      EXPECT_LT(left, 116) << game.Output();
    }
  }

  // 10 s more, of which the splash takes the first 3.
  testsupport::GameProcess next({"--headless", "--fast", "--seconds", "10", "--data-dir", data.string(), "--server",
                                 "ws://127.0.0.1:9/socket.io/", "--remote-config", remoteValues.string()});
  ASSERT_EQ(next.Wait(60s), 0) << next.Output();
  const int64_t resumed = std::llround(left);
  EXPECT_NE(next.Output().find("double speed resumes with " + std::to_string(resumed) + " s left"), std::string::npos)
      << next.Output();
  const double after = StoredBoosts(data).x2SpeedLeft;
  EXPECT_GT(after, static_cast<double>(resumed) - 10) << next.Output();
  EXPECT_LT(after, static_cast<double>(resumed) - 5) << next.Output();
}

INSTANTIATE_TEST_SUITE_P(Restarts, BoostAcrossARestart,
                         ::testing::Values(RestartCase{"Quit", false}, RestartCase{"Killed", true}),
                         testsupport::CaseName());
