// Play scripts as a QA engineer runs them: the game's executable, one
// process per run (the game starts up once per process).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "devserver_fixture.hpp"
#include "game_process.hpp"
#include "test_paths.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kOffline = "ws://127.0.0.1:9/socket.io/";

void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Puts the caller's flags after the common ones. The data folder is fixed under dir, so runs that
// share a TempDir also share their save.
std::vector<std::string> ScriptArgs(const testsupport::TempDir& dir, const fs::path& script, std::vector<std::string> more) {
  std::vector<std::string> args{"--script", script.string(), "--data-dir", (dir.Path() / "data").string(),
                                "--server", kOffline};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Measures the whole life of the process, start-up and shutdown included. A lower bound on the
// result is therefore easy to meet, while an upper bound must leave room for the start. The exit
// code and the output come back through the reference parameters.
double SecondsOf(const std::vector<std::string>& args, int& code, std::string& output) {
  const auto start = std::chrono::steady_clock::now();
  testsupport::GameProcess game(args);
  code = game.Wait(120s);
  output = game.Output();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The example of docs/scripts.md, taken from the page and run with the
// command the page gives.
TEST(PlayScripts, TheDocumentedExampleRunsAsWritten) {
  std::ifstream page(fs::path(TARVEL_SOURCE_DIR) / "docs" / "scripts.md");
  std::stringstream text;
  text << page.rdbuf();
  const std::string doc = text.str();
  const size_t example = doc.find("Example");
  ASSERT_NE(example, std::string::npos);
  std::smatch command;
  // The match results keep iterators into the searched string, so it has to be a named variable
  // that lives as long as command does.
  const std::string afterExample = doc.substr(example);
  ASSERT_TRUE(std::regex_search(afterExample, command, std::regex("`tarvel-lift ([^`]*)`")));
  // The 4 skips the three backticks and the newline of the opening fence. Without it the search
  // for the closing fence would find the opening one again.
  const size_t open = doc.find("```\n", example), close = doc.find("```", open + 4);
  ASSERT_NE(close, std::string::npos);
  const std::string script = doc.substr(open + 4, close - open - 4);

  testsupport::TempDir dir;
  std::vector<std::string> args;
  // Splits on any white space, so a command that the page wraps over two lines still gives one
  // argument per word.
  std::istringstream words(std::regex_replace(command[1].str(), std::regex("\\s+"), " "));
  for (std::string word; words >> word;) args.push_back(word);
  // The page names its script by a bare file name. The script text is written under that name in
  // the temporary folder and the argument becomes the full path, so the run does not depend on the
  // working directory.
  for (std::string& word : args)
    if (word.ends_with(".txt")) {
      Write(dir.Path() / word, script);
      word = (dir.Path() / word).string();
    }
  args.insert(args.end(), {"--data-dir", (dir.Path() / "data").string(), "--server", kOffline});
  testsupport::GameProcess game(args);
  EXPECT_EQ(game.Wait(60s), 0) << game.Output();
}

TEST(PlayScripts, RunInRealTimeUnlessFastWithOrWithoutAWindow) {
  testsupport::TempDir dir;
  const fs::path script = dir.Path() / "wait.txt";
  Write(script, "wait 2.5\nlog WAITED\n");
  int code = 0;
  std::string out;
  struct Case {
    const char* what;
    std::vector<std::string> flags;
    bool fast;
  };
  // The wait is 2.5 s, or 150 frames at 60 a second. A fast run must end in under 2 s, which a
  // paced one cannot do, so the two bounds never accept the same run.
  for (const Case& c : {Case{"headless", {"--headless"}, false}, Case{"headless, fast", {"--headless", "--fast"}, true},
                        Case{"fast, a window asked for", {"--fast"}, true}}) {
    const double seconds = SecondsOf(ScriptArgs(dir, script, c.flags), code, out);
    EXPECT_EQ(code, 0) << c.what << out;
    EXPECT_EQ(Count(out, "WAITED"), 1u) << c.what;
    // In real time the wait's 150 frames are paced a frame apart from the
    // first, which runs at once: the last starts 149 frames (2.483 s) in.
    if (c.fast) EXPECT_LT(seconds, 2.0) << c.what;
    else EXPECT_GE(seconds, 149.0 / 60.0) << c.what;
    // Only the last case has --fast without --headless. The first also has a single flag but is
    // not fast, hence both conditions. The notice is expected once there and not at all in the
    // other two.
    const bool askedForAWindow = c.flags.size() == 1 && c.fast;
    EXPECT_EQ(Count(out, "--fast runs without a window"), askedForAWindow ? 1u : 0u) << c.what << out;
  }
}

TEST(PlayScripts, AFailureIsPrintedOnceAndSaysWhatWasMeant) {
  testsupport::TempDir dir;
  struct Case {
    const char* script;
    const char* says;
  };
  // The wait-for steps come first so that the tap fails for its own reason and not because the
  // game is still starting. In the last case the bag is opened before the tap, so similarly named
  // objects exist and the message can list them.
  for (const Case& c : {Case{"wait-for Canvas/BtnLifting\ntap ItemBag\n", "no object 'ItemBag'"},
                        Case{"wait-for Canvas/PopupCanvas/PopupBag 0.5\n",
                             "script line 1 (wait-for): 'Canvas/PopupCanvas/PopupBag' was not active within 0.5 s"},
                        Case{"wait-for Canvas/BtnBag\ntap Canvas/BtnBag\nwait 1\ntap ItemBag\n",
                             "no object 'ItemBag'; 32 active objects are named 'ItemBag0', 'ItemBag1', ..."}}) {
    const fs::path script = dir.Path() / "fails.txt";
    Write(script, c.script);
    int code = 0;
    std::string out;
    SecondsOf(ScriptArgs(dir, script, {"--headless", "--fast"}), code, out);
    EXPECT_EQ(code, 1) << out;
    EXPECT_EQ(Count(out, c.says), 1u) << out;
    // Counting the common prefix as well catches a second report of the failure in different
    // words.
    EXPECT_EQ(Count(out, "script line"), 1u) << out;
  }
}

// The remote values come over HTTP from a worker thread: in a fast run they
// take effect at the same frame every time, whatever the wall time it took.
TEST(PlayScripts, AFastRunWithARemoteConfigGivesTheSameOutputEveryTime) {
  testsupport::DevServer server;
  testsupport::TempDir dir;
  const fs::path script = dir.Path() / "frames.txt";
  std::string text;
  // One log line per frame makes the moment the remote values arrive visible to the frame: if they
  // came one frame later, their line would move past the next "frame" line and the outputs would
  // differ.
  for (int i = 1; i <= 120; ++i) text += "frames 1\nlog frame " + std::to_string(i) + "\n";
  text += "wait-for Canvas/BtnLifting\ntap Canvas/BtnLifting\nwait 2\n";
  Write(script, text);
  // The game's own lines, in order: the script's frames, the remote values'
  // arrival, the status lines (the connection's lines come from its thread).
  auto gameLines = [](const std::string& out) {
    // Lines outside these three kinds are dropped, since their place among the others depends on
    // thread timing and would make equal runs compare as different.
    std::string kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (line.find("frame ") != std::string::npos || line.find("RemoteConfig") != std::string::npos ||
          line.find("] coins ") != std::string::npos)
        kept += line + "\n";
    return kept;
  };
  std::vector<std::string> outputs;
  for (int run = 0; run < 3; ++run) {
    // A fresh folder for every run, as progress saved by one would change the status lines of the
    // next.
    testsupport::TempDir data;
    testsupport::GameProcess game({"--headless", "--fast", "--script", script.string(), "--data-dir",
                                   data.Path().string(), "--server", server.Url(), "--remote-config",
                                   server.HttpUrl("/remote-config")});
    ASSERT_EQ(game.Wait(60s), 0) << game.Output();
    outputs.push_back(gameLines(game.Output()));
  }
  // Three runs in which the values never arrived would also be equal, so the arrival is checked
  // before the comparison.
  ASSERT_NE(outputs[0].find("LoadRemoteConfig Complete"), std::string::npos) << outputs[0];
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}
