// The application end to end, headless on the manual clock: the splash scene,
// the switch to the game, and the bot playing against the development server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "devserver_fixture.hpp"
#include "game_process.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/game_controller.hpp"
#include "game/game_data.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

namespace {

// Autoplay, the run length and the remote configuration keep their defaults here; a test that
// needs them sets them on the result. The store file prefs.db lies in the data folder, so a new
// TempDir keeps one test's progress out of another's.
app::AppOptions HeadlessFast(const testsupport::TempDir& data, const std::string& server) {
  app::AppOptions o;
  o.headless = true;
  o.fast = true;
  o.dataDir = data.Path().string();
  o.server = server;
  return o;
}

std::string ActiveScene() { return engine::SceneManagement::GetActiveScene()->name(); }

}  // namespace

TEST(Application, StartsOnTheSplashAndSwitchesToTheGameOnceAfterItsLoadingTime) {
  testsupport::TempDir data;
  app::App application(HeadlessFast(data, "ws://127.0.0.1:9/socket.io/"));
  EXPECT_EQ(ActiveScene(), "Splash");
  // The two steps add up to 3.1 simulated seconds, so the switch has to fall after 2.9 and no
  // later than 3.1.
  application.loop().RunSeconds(2.9);
  EXPECT_EQ(ActiveScene(), "Splash");
  application.loop().RunSeconds(0.2);
  ASSERT_EQ(ActiveScene(), "Game");
  // Taken before the further ten seconds, so that the comparison at the end can tell this
  // controller from one made by a second load. The scene's name would read "Game" in both cases.
  engine::Ref<GameController> controller = GameController::INSTANCE;
  ASSERT_TRUE(controller);
  application.loop().RunSeconds(10);
  EXPECT_EQ(ActiveScene(), "Game");
  EXPECT_TRUE(controller == GameController::INSTANCE) << "the game scene was loaded again";
}

TEST(Application, TheBotPlaysTwoMinutesAndTheServerHearsOfIt) {
  testsupport::DevServer server;
  testsupport::TempDir data;
  app::AppOptions options = HeadlessFast(data, server.Url());
  options.autoplay = true;
  options.seconds = 120;
  options.remoteConfig = server.HttpUrl("/remote-config");
  {
    // The inner scope destroys the application before the store is opened again, so the checks
    // below read what reached prefs.db and not what the running game held.
    app::App application(options);
    EXPECT_EQ(application.Run(), 0);
  }

  // The progress record, read back from the store as the next start would.
  engine::PrefStore::OpenDefault(data.Path() / "prefs.db");
  const std::string stored = TarvelCommon::AntiCheatPref::GetString("GameData", std::nullopt).value_or("");
  // An absent record has become an empty string by now, and the test must stop here because
  // FromJson needs real JSON text.
  ASSERT_FALSE(stored.empty());
  const GameData record = engine::json::FromJson<GameData>(stored);
  EXPECT_GE(record.itemIdUsed, 2) << stored;
  EXPECT_GE(record.listItemUnlock.size(), 3u) << stored;
  // The sum leaves the bot free in what it buys: levels 2 and 0, 1 and 1, or 0 and 2 all pass.
  EXPECT_GE(record.upgradeLiftingSpeed + record.upgradeEarningScale, 2) << stored;
  EXPECT_GT(record.totalStrength, 100) << stored;
  engine::PrefStore::CloseDefault();

  const nlohmann::json state = server.DebugState();
  std::set<std::string> events;
  std::set<std::string> logged;
  for (const auto& r : state["received"]) {
    events.insert(r["event"].get<std::string>());
    // A "log" message carries the name of what was logged inside its first argument, so it is
    // collected apart from the socket event names. An argument without that name adds an empty
    // string, which no check looks for.
    if (r["event"] == "log") logged.insert(r["args"][0].value("event", ""));
  }
  EXPECT_TRUE(events.count("init_session")) << state.dump();
  EXPECT_TRUE(logged.count("log_ads")) << state.dump();
  ASSERT_EQ(state["players"].size(), 1u);
}

// Each run is a process of its own: the game starts up once per process.
TEST(Application, ANewGameKeepsTheSaveAsideAndSaysWhere) {
  using namespace std::chrono_literals;
  testsupport::TempDir data;
  // Gives -1 when the store holds no record, which keeps that case apart from a record with a
  // total of 0. The default store is closed again on each call, so that the next call can open
  // another file.
  auto storedLifted = [](const std::filesystem::path& db) {
    engine::PrefStore::OpenDefault(db);
    const std::string stored = TarvelCommon::AntiCheatPref::GetString("GameData", std::nullopt).value_or("");
    engine::PrefStore::CloseDefault();
    return stored.empty() ? int64_t{-1} : engine::json::FromJson<GameData>(stored).totalStrength;
  };
  const std::vector<std::string> run{"--headless", "--fast", "--data-dir", data.Path().string(), "--server",
                                     "ws://127.0.0.1:9/socket.io/", "--seconds"};
  // The shared list ends with "--seconds", so the first extra argument must be its value: {"30",
  // "--autoplay"} ends the line as --seconds 30 --autoplay.
  auto withArgs = [&](std::vector<std::string> more) {
    std::vector<std::string> args = run;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  {
    testsupport::GameProcess played(withArgs({"30", "--autoplay"}));
    ASSERT_EQ(played.Wait(60s), 0) << played.Output();
  }
  const int64_t lifted = storedLifted(data.Path() / "prefs.db");
  // Without a positive total the checks at the end could not tell the old save from a new game.
  ASSERT_GT(lifted, 0);

  testsupport::GameProcess fresh(withArgs({"1", "--new-game"}));
  ASSERT_EQ(fresh.Wait(60s), 0) << fresh.Output();
  const std::string said = "New game: the previous save is kept in ";
  const size_t at = fresh.Output().find(said);
  ASSERT_NE(at, std::string::npos) << fresh.Output();
  const std::string rest = fresh.Output().substr(at + said.size());
  // Keeps the text between the announcement and " (move": "/d/saves-aside/a (move..." gives
  // "/d/saves-aside/a".
  const std::filesystem::path aside = rest.substr(0, rest.find(" (move"));
  EXPECT_EQ(aside.parent_path(), data.Path() / "saves-aside");
  EXPECT_EQ(storedLifted(aside / "prefs.db"), lifted) << "the old game is kept whole";
  // The second run lasts one second, which is shorter than the splash, so the new store may hold
  // no record (-1) or an untouched one (0). Both count as a new game.
  EXPECT_LE(storedLifted(data.Path() / "prefs.db"), 0) << "the new game starts from nothing";
}
