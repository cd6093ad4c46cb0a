#include <gtest/gtest.h>

#include "app/command_line.hpp"

using app::ParseCommandLine;

TEST(CommandLine, ReadsEveryOption) {
  auto r = ParseCommandLine({"--headless", "--fast", "--autoplay", "--seconds", "120", "--dt", "0.05", "--data-dir",
                             "/tmp/d", "--assets", "/tmp/a", "--server", "http://127.0.0.1:9000", "--remote-config",
                             "rc.json", "--ads", "fill=0.5", "--analytics", "fetch=fail", "--attribution", "a.txt",
                             "--social", "coverAt=2", "--script", "s.txt", "--screenshot", "out.png", "--new-game"});
  ASSERT_EQ(r.error, "");
  const auto& o = r.options;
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
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.screenshot, "out.png");
}

TEST(CommandLine, BadOptionsAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--seconds"}, "option --seconds needs a value"},
      {{"--seconds", "-3"}, "option --seconds needs a positive number, got '-3'"},
      {{"--seconds", "abc"}, "option --seconds needs a positive number, got 'abc'"},
      {{"--dt", "0"}, "option --dt needs a positive number, got '0'"},
      {{"--script", "--headless"}, "option --script needs a value"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCommandLine(c.args).error, c.error);
}

TEST(CommandLine, HelpListsTheKeysOfTheWindow) {
  const std::string usage = app::Usage();
  for (const char* line : {"--new-game", "keys in the game window:", "Space", "P ", "H ", "F11", "Ctrl+Q"})
    EXPECT_NE(usage.find(line), std::string::npos) << line;
}
