// The game's executable given what it cannot use: a damaged or missing game
// asset (a clear refusal, code 3, never a silent splash), a build resource
// that makes the SDK start-up fail (the game plays on without the SDK), and
// SIGTERM or SIGINT in the middle of a long scripted or fast run (the run ends
// at the next frame with the progress saved).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/content/startup_error_scene.hpp"
#include "game_process.hpp"
#include "harness.hpp"
#include "platform/ui/text.hpp"
#include "platform/storage/pref_store.hpp"
#include "test_paths.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const std::string kOffline = "ws://127.0.0.1:9/socket.io/";

// A copy of the shipped assets that a case may damage.
fs::path CopyOfAssets(const testsupport::TempDir& dir) {
  const fs::path assets = dir.Path() / "assets";
  // Without the recursive option only the files directly in the folder would be copied, and Config
  // with GameConfig.json would be left out.
  fs::copy(fs::path(TARVEL_SOURCE_DIR) / "assets", assets, fs::copy_options::recursive);
  return assets;
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before a game process is started on it.
void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Changes the first occurrence only. If the text is not there, the assertion records a failure and
// returns from this function alone: the file stays as it was and the calling test goes on.
void Replace(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = Read(file);
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  Write(file, text);
}

TEST(HostileStart, ADamagedOrMissingGameAssetIsRefusedWithItsFileAndProblemAndCodeThree) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& config)> damage;
    const char* problem;
  };
  // Each damage must lead to its own problem text. The last case keeps the JSON valid:
  // "timeWaiting":5 becomes "timeWaiting":0,"x":5, so the old value moves to an unused key and
  // only the zero is left to refuse.
  const Case cases[] = {
      {"missing", [](const fs::path& c) { fs::remove(c); }, "is missing"},
      {"cut short", [](const fs::path& c) { Write(c, Read(c).substr(0, 200)); }, "malformed JSON"},
      {"garbage", [](const fs::path& c) { Write(c, "\x01\x02 not json"); }, "malformed JSON"},
      {"nested 100,000 deep", [](const fs::path& c) { Write(c, std::string(100000, '[')); }, "nested deeper than 128"},
      {"no items", [](const fs::path& c) { Write(c, R"({"listItem":[]})"); }, "listItem is empty"},
      {"a zero phase", [](const fs::path& c) { Replace(c, "\"timeWaiting\":", "\"timeWaiting\":0,\"x\":"); },
       "timeWaiting is 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path assets = CopyOfAssets(dir);
    const fs::path config = assets / "Config" / "GameConfig.json";
    c.damage(config);
    // The same damaged copy is tried on the fast clock and in real time, since both ways of
    // running have to refuse it.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--fast", "--seconds", "5"},
                                                 std::vector<std::string>{"--seconds", "5"}}) {
      std::vector<std::string> args = {"--headless", "--assets", assets.string(), "--data-dir",
                                       (dir.Path() / "data").string(), "--server", kOffline};
      args.insert(args.end(), mode.begin(), mode.end());
      testsupport::GameProcess game(args);
      EXPECT_EQ(game.Wait(30s), 3) << game.Output();
      EXPECT_NE(game.Output().find("tarvel-lift: the game asset " + config.string()), std::string::npos)
          << game.Output();
      EXPECT_NE(game.Output().find(c.problem), std::string::npos) << game.Output();
      // The game prints its coins while it plays, so the word must not appear after a refusal.
      EXPECT_EQ(game.Output().find("coins"), std::string::npos) << "it played";
    }
  }
}

TEST(HostileStart, AnSdkStartUpErrorIsLoggedOnceAndTheSplashStillSwitchesToTheGame) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& resource)> damage;
  };
  // Without a usable build resource the attribution service's start-up
  // refuses to run ("You mush config Adjust ...").
  const Case cases[] = {
      {"no build resource", [](const fs::path& r) { fs::remove(r); }},
      {"a garbage build resource", [](const fs::path& r) { Write(r, "\xff\xfe\x00==\n=\nfreeAds=maybe\n"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const fs::path assets = CopyOfAssets(dir);
    // Only the build resource is damaged; the game's configuration stays whole, so the game itself
    // is able to start.
    c.damage(assets / "tarvel-service.txt");
    const fs::path script = dir.Path() / "play.txt";
    Write(script, "wait 4\ntap Canvas/BtnLifting\nwait 1\n");  // the tap needs the game scene
    testsupport::GameProcess game({"--headless", "--fast", "--script", script.string(), "--assets", assets.string(),
                                   "--data-dir", (dir.Path() / "data").string(), "--server", kOffline});
    EXPECT_EQ(game.Wait(60s), 0) << game.Output();
    const std::string out = game.Output();
    const std::string line = "the SDK start-up failed, the game plays on without it";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    // The first and the last match are at the same place only when the line occurs once. The
    // assertion before it is needed, because with no match at all both searches would give npos
    // and be equal.
    EXPECT_EQ(out.find(line), out.rfind(line)) << "logged more than once";
    // Matched letter for letter, odd spelling included, so the message and this text have to
    // change together.
    EXPECT_NE(out.find("You mush config Adjust"), std::string::npos) << out;
  }
}

TEST(HostileStart, TheWindowsErrorScreenSaysWhatIsWrong) {
  testsupport::Harness h;
  const std::string problem = "the game asset /somewhere/assets/Config/GameConfig.json is damaged: listItem is empty";
  app::content::ShowStartupError(h.runtime(), problem);
  h.Frames(1);
  engine::GameObject* label = engine::GameObject::Find("Canvas/TextProblem");
  ASSERT_NE(label, nullptr);
  std::string shown = label->GetComponent<engine::Text>()->text;
  // The label may break the message into lines. Turning each break back into a space restores the
  // original only if a break replaces exactly one space, so the comparison also shows that no word
  // was lost or split.
  for (char& ch : shown)
    if (ch == '\n') ch = ' ';
  EXPECT_EQ(shown, problem);
  EXPECT_EQ(engine::GameObject::Find("Canvas/TextTitle")->GetComponent<engine::Text>()->text, "The game cannot start");
}

TEST(HostileStart, SigtermOrSigintEndsALongRunAtTheNextFrameWithTheProgressSaved) {
  struct Case {
    const char* what;
    int signal;
    std::vector<std::string> run;
  };
  testsupport::TempDir dir;
  const fs::path script = dir.Path() / "long.txt";
  // The long wait cannot end within the test, so the last line of the script would appear in the
  // output only if the signal had cut the wait short and let the script go on.
  Write(script, "wait 4\ntap Canvas/BtnLifting\nwait 100000\nlog not reached\n");
  const Case cases[] = {
      {"a script's long wait, SIGTERM", SIGTERM, {"--fast", "--script", script.string()}},
      {"a fast run of a billion seconds, SIGINT", SIGINT, {"--fast", "--autoplay", "--seconds", "1e9"}},
      {"a fast run without end, SIGTERM", SIGTERM, {"--fast", "--autoplay"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each run gets a folder of its own (data0, data1, data2), so a record found at the end was
    // saved by that run and not by an earlier one.
    const fs::path data = dir.Path() / ("data" + std::to_string(n++));
    std::vector<std::string> args = {"--headless", "--data-dir", data.string(), "--server", kOffline};
    args.insert(args.end(), c.run.begin(), c.run.end());
    testsupport::GameProcess game(args);
    ASSERT_TRUE(game.WaitForLine("[6s]", 30s)) << game.Output();  // the game is playing
    game.Kill(c.signal);
    // The code is 128 plus the signal's number: 143 for SIGTERM, 130 for SIGINT. A process killed
    // outright is reported by Wait in the same form, so the "stopped by signal" text is what shows
    // that the game ended the run itself.
    EXPECT_EQ(game.Wait(10s), 128 + c.signal) << game.Output();
    EXPECT_NE(game.Output().find("stopped by signal"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("not reached"), std::string::npos);
    // The store was flushed on the way out: the progress record is there.
    engine::PrefStore store(data / "prefs.db");
    // This asks the store directly, where the record's key carries the "anticheat_" prefix;
    // readers that go through AntiCheatPref call it plain "GameData".
    EXPECT_TRUE(store.HasKey("anticheat_GameData"));
  }
}

}  // namespace
