/*
 * Checks the script runner without a game: a script's text is parsed into commands, and these run
 * against a fake host that writes down the calls it gets. Parsing and running are tested as
 * separate stages, since a malformed script is refused with a line number before there is anything
 * to run. A run yields an exit code, 0 at a quit or 1 at a failed command, and the runner keeps
 * the failure's text.
 */
#include <gtest/gtest.h>

#include "app/script_runner.hpp"
#include "log_capture.hpp"
#include "platform/core/log.hpp"

using app::ScriptRunner;

namespace {

// Does no waiting and draws nothing, so the tests take no real time. Reading a label and taking a
// screenshot leave no entry in `calls`, so expected lists omit them.
struct FakeHost : app::ScriptHost {
  std::vector<std::string> calls;
  // What every path reads as; a test changes it to make an `expect` fail.
  std::string label = "Best: 7ft";
  void RunFrames(int n) override { calls.push_back("frames " + std::to_string(n)); }
  void RunSeconds(double s) override { calls.push_back("wait " + std::to_string(s)); }
  void Idle(double s) override { calls.push_back("idle " + std::to_string(s)); }
  engine::Result<void> WaitFor(const std::string& p, double s) override {
    calls.push_back("wait-for " + p + " " + std::to_string(s));
    // The "1 s" is fixed text, whatever `s` is, so a script using this path should ask for 1
    // second.
    if (p == "Never") return engine::Failure{"'Never' was not active within 1 s (no object 'Never')"};
    return {};
  }
  engine::Result<void> Tap(const std::string& p) override {
    calls.push_back("tap " + p);
    if (p == "Missing") return engine::Failure{"no active object 'Missing'"};
    return {};
  }
  void Focus(bool f) override { calls.push_back(f ? "focus" : "blur"); }
  void Pause(bool p) override { calls.push_back(p ? "pause" : "resume"); }
  engine::Result<std::string> ReadLabel(const std::string&) override { return label; }
  engine::Result<void> Screenshot(const std::string&) override { return {}; }
  void Log(const std::string& t) override { calls.push_back("log " + t); }
};

// Takes only text that parses; refused scripts go to Parse directly.
int RunText(const std::string& text, FakeHost& host, std::string* failure = nullptr) {
  auto commands = ScriptRunner::Parse(text);
  EXPECT_TRUE(commands) << commands.error();
  ScriptRunner runner(*commands);
  int code = runner.Run(host);
  if (failure) *failure = runner.failure();
  return code;
}

}  // namespace

TEST(ScriptRunner, RunsCommandsInOrderAndStopsAtQuit) {
  FakeHost host;
  int code = RunText("# a comment\nwait 1.5\nframes 3  # trailing\ntap Canvas/BtnLifting\nfocus false\n"
                     "pause true\nidle 0.25\nexpect Canvas/TextBest Best: 7ft\nlog hello world\nquit\ntap After\n",
                     host);
  EXPECT_EQ(code, 0);
  // std::to_string writes six decimals, hence "1.500000" for 1.5. `expect` passed unrecorded, and
  // "tap After" is absent because quit ended the run.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wait 1.500000", "frames 3", "tap Canvas/BtnLifting", "blur",
                                                  "pause", "idle 0.250000", "log hello world"}));
}

TEST(ScriptRunner, FailureNamesTheLineAndEndsTheRunWithOne) {
  testsupport::LogCapture log;
  FakeHost host;
  std::string failure;
  EXPECT_EQ(RunText("wait 1\n\ntap Missing\nwait 2\n", host, &failure), 1);
  EXPECT_EQ(failure, "script line 3 (tap): no active object 'Missing'");
  EXPECT_TRUE(log.ContainsError("script line 3"));
  // "wait 2" never reached the host.
  EXPECT_EQ(host.calls.back(), "tap Missing");

  host.label = "Best: 8ft";
  EXPECT_EQ(RunText("expect Canvas/TextBest Best: 7ft\n", host, &failure), 1);
  EXPECT_NE(failure.find("expected \"Best: 7ft\", label reads \"Best: 8ft\""), std::string::npos);
}

TEST(ScriptRunner, MalformedScriptsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"jump 3", "script line 1: unknown command 'jump'"},
      {"wait\n", "script line 1: 'wait' takes one argument"},
      {"wait -1", "script line 1: bad number of seconds '-1'"},
      {"frames x", "script line 1: bad frame count 'x'"},
      {"\nfocus maybe", "script line 2: expected true or false"},
      {"expect OnlyPath", "script line 1: 'expect' takes a path and a text"},
      {"quit now", "script line 1: 'quit' takes no argument"},
  };
  // Each error is compared whole, so rewording a message in the parser means changing it here too.
  for (const Case& c : cases) {
    auto parsed = ScriptRunner::Parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error(), c.error);
  }
}

TEST(ScriptRunner, WaitForTakesAPathAndSecondsTenByDefault) {
  FakeHost host;
  EXPECT_EQ(RunText("wait-for Canvas/BtnLifting\nwait-for PopupBag 2.5\n", host), 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wait-for Canvas/BtnLifting 10.000000", "wait-for PopupBag 2.500000"}));
  std::string failure;
  EXPECT_EQ(RunText("wait-for Never 1\nlog not reached\n", host, &failure), 1);
  EXPECT_EQ(failure, "script line 1 (wait-for): 'Never' was not active within 1 s (no object 'Never')");
  // No path, one argument too many, and seconds that are no number.
  for (const char* bad : {"wait-for\n", "wait-for A 1 2\n", "wait-for A soon\n"}) {
    auto parsed = ScriptRunner::Parse(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(parsed.error().find("script line 1"), std::string::npos) << parsed.error();
  }
}
