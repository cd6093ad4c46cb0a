// The game's executable given what it cannot use: a damaged or missing game
// asset (a clear refusal, code 3, never a silent splash), a build resource
// that makes the SDK start-up fail (the game plays on without the SDK), a
// save it cannot reach (a refusal or a game from the save, never a fresh game
// over it), and SIGTERM or SIGINT in the middle of a long scripted or fast
// run (the run ends at the next frame with the progress saved).
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/content/startup_error_scene.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/game_data.hpp"
#include "game_process.hpp"
#include "harness.hpp"
#include "platform/json/json.hpp"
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

// Who runs the game in the tests of permissions: root passes every mode
// bit, so a test run as root starts the game as nobody (setpriv), and root
// is then the other user that owns what the game may not enter.
struct GameUser {
  uid_t uid = 0;
  gid_t gid = 0;
  bool otherUser = false;  // a user the game is not, to own a folder
  std::vector<std::string> wrapper;  // what runs the game's executable
};

std::optional<GameUser> UnprivilegedGameUser() {
  if (::geteuid() != 0) return GameUser{::geteuid(), ::getegid(), false, {}};
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody || ::access("/usr/bin/setpriv", X_OK) != 0) return std::nullopt;
  return GameUser{nobody->pw_uid, nobody->pw_gid, true,
                  {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                   "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"}};
}

// The game time of the last status line ("[12s] coins ..."), 0 before the first.
int LastSecondShown(const std::string& output) {
  const auto at = output.rfind("s] coins");
  if (at == std::string::npos) return 0;
  const auto open = output.rfind('[', at);
  return open == std::string::npos ? 0 : std::stoi(output.substr(open + 1, at - open - 1));
}

// The stored progress record's text; empty when there is none.
std::string StoredRecordText(const fs::path& file) {
  engine::PrefStore store(file);
  return store.GetRawString("anticheat_GameData").value_or("");
}

// A data folder or a save that is there but out of the game's reach must
// never count as "no save": the game refuses to start and says why, or plays
// from what it can read. Access comes back during or after the run, and the
// save on disk is then the one made before, or that game played on, never a
// fresh game.
TEST(HostileStart, ASaveOutOfReachIsNeverReplacedByAFreshGame) {
  const std::optional<GameUser> user = UnprivilegedGameUser();
  if (!user) GTEST_SKIP() << "run as root without setpriv or the user nobody: the game would pass every mode bit";
  struct Paths {
    fs::path parent, data, file;
  };
  struct Case {
    const char* what;
    bool needsOtherUser;
    std::function<void(const Paths&)> block, restore;
    bool plays;                   // else: code 3
    fs::path Paths::*unsearchable;  // the folder a refusal names as such, if any
  };
  const auto own = [&](const fs::path& p, uid_t uid) { ASSERT_EQ(::chown(p.c_str(), uid, user->gid), 0) << p; };
  const auto mode = [](const fs::path& p, mode_t m) { ASSERT_EQ(::chmod(p.c_str(), m), 0) << p; };
  const Case cases[] = {
      {"data folder mode 000", false, [&](const Paths& p) { mode(p.data, 0); },
       [&](const Paths& p) { mode(p.data, 0700); }, false, &Paths::data},
      {"parent folder the game cannot search", false,
       [&](const Paths& p) {
         // Another user's 0700 folder; without one, a folder its owner may
         // read but not search.
         if (user->otherUser) own(p.parent, 0);
         mode(p.parent, user->otherUser ? 0700 : 0600);
       },
       [&](const Paths& p) {
         if (user->otherUser) own(p.parent, user->uid);
         mode(p.parent, 0755);
       },
       false, &Paths::parent},
      {"data folder owned by another user", true, [&](const Paths& p) { own(p.data, 0); },
       [&](const Paths& p) { own(p.data, user->uid); }, false, &Paths::data},
      {"save file mode 000", false, [&](const Paths& p) { mode(p.file, 0); },
       [&](const Paths& p) { mode(p.file, 0600); }, false, nullptr},
      {"read-only data folder", false, [&](const Paths& p) { mode(p.data, 0500); },
       [&](const Paths& p) { mode(p.data, 0700); }, true, nullptr},
  };
  GameData saved;
  saved.coin = 12345;
  saved.totalStrength = 98765;
  saved.bestHeightFt = 424242;  // a fresh game starts at 7 ft, and the best never falls
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsOtherUser && !user->otherUser) continue;  // no one else to own the folder
    testsupport::TempDir dir;
    mode(dir.Path(), 0755);
    const Paths p{dir.Path() / "parent", dir.Path() / "parent" / "data", dir.Path() / "parent" / "data" / "prefs.db"};
    {
      engine::PrefStore store(p.file);
      store.SetString("anticheat_GameData", *TarvelCommon::AntiCheatPref::Encrypt(engine::json::ToJson(saved)));
    }
    const std::string before = StoredRecordText(p.file);
    for (const fs::path& q : {p.parent, p.data, p.file}) own(q, user->uid);
    mode(p.parent, 0755);
    c.block(p);

    // The game's user may not reach the build tree (a checkout in a 0700
    // folder): it plays a copy of the executable and of the assets.
    const fs::path game_copy = dir.Path() / "tarvel-lift";
    fs::copy_file(testsupport::GameExecutable(), game_copy, fs::copy_options::overwrite_existing);
    const fs::path assets = CopyOfAssets(dir);
    std::vector<std::string> args = user->wrapper;
    for (const std::string& a : {game_copy.string(), std::string("--headless"), std::string("--fast"),
                                 std::string("--autoplay"), std::string("--assets"), assets.string(),
                                 std::string("--data-dir"), p.data.string(), std::string("--server"), kOffline})
      args.push_back(a);
    const std::string program = args.front();
    args.erase(args.begin());
    testsupport::GameProcess game(program, args);
    // Access comes back while the game plays, or once it has refused.
    const bool playing = game.WaitForLine("coins", 30s);
    c.restore(p);
    if (playing) {
      // The store's next try writes what the game holds; twenty seconds of
      // play later (lifts, each one saved) the quit writes the rest.
      EXPECT_TRUE(game.WaitForLine("again; progress is safe", 30s)) << game.Output();
      EXPECT_TRUE(game.WaitForLine("[" + std::to_string(LastSecondShown(game.Output()) + 20) + "s]", 30s))
          << game.Output();
      game.Kill(SIGTERM);
    }
    EXPECT_EQ(game.Wait(30s), c.plays ? 128 + SIGTERM : 3) << game.Output();
    const std::string text = StoredRecordText(p.file);
    const GameData after = engine::json::FromJson<GameData>(TarvelCommon::AntiCheatPref::Decrypt(text).value_or("{}"));
    EXPECT_EQ(after.bestHeightFt, saved.bestHeightFt) << "a fresh game replaced the save\n" << game.Output();
    if (c.plays) {
      EXPECT_NE(game.Output().find("PROGRESS NOT SAVED"), std::string::npos) << game.Output();
      EXPECT_GE(after.totalStrength, saved.totalStrength);
      continue;
    }
    EXPECT_EQ(text, before) << "the save on disk changed";
    EXPECT_NE(game.Output().find("tarvel-lift: "), std::string::npos) << game.Output();
    EXPECT_NE(game.Output().find(p.file.string()), std::string::npos) << game.Output();
    EXPECT_NE(game.Output().find("Permission denied"), std::string::npos) << game.Output();
    if (c.unsearchable) {
      EXPECT_NE(game.Output().find("the folder " + (p.*c.unsearchable).string() + " cannot be searched"),
                std::string::npos)
          << game.Output();
    }
  }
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
