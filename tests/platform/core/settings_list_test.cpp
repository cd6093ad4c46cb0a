/*
 * Checks how a settings argument, given as an inline key=value list or as the path of a file,
 * becomes typed settings. The tests follow its path: the text is split into pairs and problems, a
 * schema's Apply turns the pairs into fields and passes on the problems, and Load does all this
 * and logs what went wrong. A bad item costs only itself: its field keeps the default and the good
 * items still count.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"
#include "platform/standins/ad_mediation_settings.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/attribution.hpp"
#include "test_paths.hpp"

using namespace engine;
using namespace engine::standins;

TEST(SettingsList, InlineListsAndFilesGiveTheSamePairs) {
  testsupport::TempDir dir;
  const auto file = dir.Path() / "ads.txt";
  // The file mixes what a list may hold: a comment line, two items on one line, spaces around the
  // equals sign, an empty line, a trailing comment and a CRLF ending. The temporary stream closes
  // at the end of the statement, so the text is written out before it is read.
  std::ofstream(file) << "# QA run\nfill = 0.5, latency=2\n\nclose_early=true   # leave early\r\n";
  for (const std::string& argument : {std::string("fill=0.5,latency=2,close_early=true"), file.string()}) {
    SCOPED_TRACE(argument);
    SettingsText text = ReadSettingsArgument(argument);
    EXPECT_TRUE(text.problems.empty());
    // Stops the pass here on a wrong count, since the indexing below would run past the end.
    ASSERT_EQ(text.pairs.size(), 3u);
    EXPECT_EQ(text.pairs[0].key, "fill");
    EXPECT_EQ(text.pairs[0].value, "0.5");
    EXPECT_EQ(text.pairs[2].key, "close_early");
    EXPECT_EQ(text.pairs[2].value, "true");
  }
}

TEST(SettingsList, BadItemsBecomeProblemsAndTheDefaultsStay) {
  struct Case {
    const char* list;
    const char* problem;  // a fragment of the one problem reported
  };
  const Case cases[] = {
      {"fill=1.5", "fill=1.5 is not a number from 0 to 1"},
      {"latency=-1", "latency=-1 is not a number of seconds"},
      {"close_early=maybe", "close_early=maybe is not true or false"},
      {"load_error=Gone", "load_error=Gone is not one of NoFill"},
      {"colour=red", "unknown key \"colour\""},
      {"latency=1,fill", "\"fill\" is not key=value"},
      {"=3", "has no key"},
      {"/no/such/settings/file", "cannot read the settings file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    auto result = AdMediationSettings::Schema().Apply(ReadSettingsArgument(c.list));
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_NE(result.problems[0].find(c.problem), std::string::npos) << result.problems[0];
    EXPECT_EQ(result.settings.fill, 1);
    // Holds for the row "latency=1,fill" too: its good item asks for the default value.
    EXPECT_EQ(result.settings.latency, 1);
    EXPECT_FALSE(result.settings.closeEarly);
  }
}

TEST(SettingsList, EveryAdMediationKeyIsRead) {
  auto result = AdMediationSettings::Schema().Apply(ParseSettingsList(
      "fill=0.8,latency=2,init_latency=0.5,fail=0.1,length=5,close_after=1,close_early=false,ecpm=12,"
      "tablet=yes,auto_close=off,load_error=Timeout,display_error=AlreadyShowing,seed=7"));
  EXPECT_TRUE(result.problems.empty());
  const AdMediationSettings& s = result.settings;
  EXPECT_DOUBLE_EQ(s.fill, 0.8);
  EXPECT_DOUBLE_EQ(s.latency, 2);
  EXPECT_DOUBLE_EQ(s.initLatency, 0.5);
  EXPECT_DOUBLE_EQ(s.fail, 0.1);
  EXPECT_DOUBLE_EQ(s.length, 5);
  EXPECT_DOUBLE_EQ(s.closeAfter, 1);
  EXPECT_DOUBLE_EQ(s.ecpm, 12);
  // "yes" and "off" are read as booleans, like true and false.
  EXPECT_TRUE(s.tablet);
  EXPECT_FALSE(s.autoClose);
  EXPECT_EQ(s.loadError, AdErrorCode::Timeout);
  EXPECT_EQ(s.displayError, AdErrorCode::AlreadyShowing);
  EXPECT_EQ(s.seed, 7u);
}

TEST(SettingsList, LoadLogsEachProblemAsAnError) {
  // Must exist before Load runs, because the problems are logged during that call.
  testsupport::LogCapture log;
  AnalyticsSettings analytics = AnalyticsSettings::Load("dependencies=Missing,fetch=sometimes");
  EXPECT_EQ(analytics.dependencies, DependencyStatus::Missing);
  // The refused item leaves the default, while the good one before it has taken effect.
  EXPECT_EQ(analytics.fetch, "ok");
  EXPECT_TRUE(log.ContainsError("analytics settings: fetch=sometimes is not one of ok, fail, timeout"));
  AttributionSettings attribution = AttributionSettings::Load("offline=true");
  EXPECT_TRUE(attribution.offline);
}
