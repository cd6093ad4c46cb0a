/*
 * Checks how ParseCommandLine turns a list of arguments into either a set of options or one error
 * text. The result is tested as a condition first; only then is it dereferenced for the options or
 * asked for its error. Tables hold the refused values and the outermost accepted ones, so a
 * changed limit or message has to be changed here too. The usage text is searched for the window's
 * keys.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "test_paths.hpp"

using app::ParseCommandLine;

TEST(CommandLine, ReadsEveryOption) {
  testsupport::TempDir dir;
  const std::string script = (dir.Path() / "s.txt").string();
  // The script has to exist before parsing, because --script is refused unless it names a readable
  // regular file. The temporary stream closes at the end of this statement, so the line is on the
  // disk by then.
  std::ofstream(script) << "wait 1\n";
  auto r = ParseCommandLine({"--headless", "--fast", "--autoplay", "--seconds", "120", "--dt", "0.05", "--data-dir",
                             "/tmp/d", "--assets", "/tmp/a", "--server", "http://127.0.0.1:9000", "--remote-config",
                             "rc.json", "--ads", "fill=0.5", "--analytics", "fetch=fail", "--attribution", "a.txt",
                             "--social", "coverAt=2", "--script", script, "--screenshot", "out.png", "--new-game"});
  ASSERT_TRUE(r) << r.error();
  const auto& o = *r;
  EXPECT_TRUE(o.headless && o.fast && o.autoplay && o.newGame);
  EXPECT_EQ(o.seconds, 120);
  EXPECT_DOUBLE_EQ(o.dt, 0.05);
  EXPECT_EQ(o.dataDir, "/tmp/d");
  EXPECT_EQ(o.assetsDir, "/tmp/a");
  EXPECT_EQ(o.server, "http://127.0.0.1:9000");
  EXPECT_EQ(o.remoteConfig, "rc.json");
  EXPECT_EQ(o.ads, "fill=0.5");
  EXPECT_EQ(o.analytics, "fetch=fail");
  EXPECT_EQ(o.attribution, "a.txt");
  EXPECT_EQ(o.social, "coverAt=2");
  EXPECT_EQ(o.script, script);
  EXPECT_EQ(o.screenshot, "out.png");
}

TEST(CommandLine, BadOptionsAreNamed) {
  testsupport::TempDir dir;
  const std::string folder = dir.Path().string();
  const std::string missing = (dir.Path() / "missing.txt").string();
  // The start of the message for each bad number; the cases append the argument as typed, in
  // quotes, as in "got '-3'".
  const std::string seconds = "option --seconds needs a number of seconds, 0 or more, got ";
  const std::string dt = "option --dt needs a frame length from 0.0001 to 1 second, got ";
  // The numeric cases each fail in their own way: "nan" compares false with any limit, "1e999" is
  // beyond the range of a double, "5s" has text after the number, and 0.00009 lies just below the
  // smallest frame length. A value with one dash, such as -3, is still read as the value, while
  // "--headless" after --script counts as the next option and leaves the value missing.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seconds"}, "option --seconds needs a value"},
      {{"--seconds", "-3"}, seconds + "'-3'"},
      {{"--seconds", "abc"}, seconds + "'abc'"},
      {{"--seconds", "nan"}, seconds + "'nan'"},
      {{"--seconds", "inf"}, seconds + "'inf'"},
      {{"--seconds", "1e999"}, seconds + "'1e999'"},
      {{"--seconds", ""}, seconds + "''"},
      {{"--seconds", "5s"}, seconds + "'5s'"},
      {{"--dt", "0"}, dt + "'0'"},
      {{"--dt", "0.00009"}, dt + "'0.00009'"},
      {{"--dt", "1e16"}, dt + "'1e16'"},
      {{"--dt", "1e9"}, dt + "'1e9'"},
      {{"--dt", "-0.016"}, dt + "'-0.016'"},
      {{"--dt", "nan"}, dt + "'nan'"},
      {{"--script", "--headless"}, "option --script needs a value"},
      {{"--script", folder}, "option --script needs a readable file: '" + folder + "' is not a regular file"},
      {{"--script", missing}, "option --script needs a readable file: '" + missing + "' does not exist"},
  };
  for (const Case& c : cases) {
    auto r = ParseCommandLine(c.args);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(CommandLine, HelpListsTheKeysOfTheWindow) {
  const std::string usage = app::Usage();
  // The space after P and H matters: the bare letters could be found inside other words of the
  // text.
  for (const char* line : {"--new-game", "keys in the game window:", "Space", "P ", "H ", "F11", "Ctrl+Q"})
    EXPECT_NE(usage.find(line), std::string::npos) << line;
}

TEST(CommandLine, TheEdgesOfTheRangesAreAccepted) {
  // An absent --seconds must stay nullopt, which differs from a given 0. An absent --dt leaves the
  // default of one sixtieth of a second, as the third case expects.
  const struct {
    std::vector<std::string> args;
    double dt;
    std::optional<double> seconds;
  } cases[] = {
      {{"--dt", "0.0001"}, 0.0001, std::nullopt},
      {{"--dt", "1"}, 1, std::nullopt},
      {{"--seconds", "0"}, 1.0 / 60.0, 0},
      {{"--seconds", "1e9", "--dt", "0.5"}, 0.5, 1e9},
  };
  for (const auto& c : cases) {
    auto r = ParseCommandLine(c.args);
    ASSERT_TRUE(r) << r.error();
    EXPECT_DOUBLE_EQ(r->dt, c.dt);
    EXPECT_EQ(r->seconds, c.seconds);
  }
}
