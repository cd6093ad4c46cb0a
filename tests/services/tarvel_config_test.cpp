/*
 * Tests how key=value text becomes the process-wide TarvelConfig::CONFIG record, and what remains
 * in it when a line is refused. Some tests feed text straight to LoadFromText; others point Paths
 * at an assets folder and call RuntimeInit, which reads tarvel-service.txt there. Lines take
 * effect in order, so a ConfigLoadError leaves the earlier ones applied. Because CONFIG is static,
 * it has to return to its defaults between loads that should not affect each other.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"
#include "platform/core/guard.hpp"
#include "platform/json/json.hpp"
#include "services/tarvel_config.hpp"
#include "test_paths.hpp"

using Tarvel::ConfigLoadError;
using Tarvel::TarvelConfig;

namespace {

// Resets the static record before and after each test, so values cannot leak from one test into
// the next. The harness h is built before the constructor body runs and outlives the destructor
// body.
class TarvelConfigTest : public ::testing::Test {
 protected:
  TarvelConfigTest() { TarvelConfig::CONFIG = TarvelConfig{}; }
  ~TarvelConfigTest() override { TarvelConfig::CONFIG = TarvelConfig{}; }
  testsupport::Harness h;
};

// One row of the line-rule table: the text to load and the check run on the resulting record.
struct LineCase {
  const char* name;
  const char* text;
  std::function<void(const TarvelConfig&)> check;
};

}  // namespace

TEST_F(TarvelConfigTest, BuildResourceLinesFollowTheLineRules) {
  const std::vector<LineCase> cases = {
      {"spaces around the equals sign are trimmed", "maxRewarded = abc",
       [](const TarvelConfig& c) { EXPECT_EQ(c.maxRewarded, "abc"); }},
      {"a line with two equals signs is ignored", "maxRewarded=a=b\nmaxInterstitial=x",
       [](const TarvelConfig& c) {
         // The line is dropped whole, not split at its first equals sign, and the next line still
         // loads.
         EXPECT_EQ(c.maxRewarded, "");
         EXPECT_EQ(c.maxInterstitial, "x");
       }},
      {"a line without an equals sign is ignored", "freeAds=true\nno equals here",
       [](const TarvelConfig& c) { EXPECT_TRUE(c.freeAds); }},
      {"empty lines are ignored", "\n\ntarvelAppId=7\n\n", [](const TarvelConfig& c) { EXPECT_EQ(c.tarvelAppId, 7); }},
      {"carriage returns are trimmed", "tarvelAppId=12\r\nfreeAds=TRUE\r\nmaxBannerBottom=b1\r\n",
       [](const TarvelConfig& c) {
         // Number, boolean and string values all lose the trailing carriage return; TRUE also
         // shows that a boolean may be written in capitals.
         EXPECT_EQ(c.tarvelAppId, 12);
         EXPECT_TRUE(c.freeAds);
         EXPECT_EQ(c.maxBannerBottom, "b1");
       }},
      {"letter case of a key is ignored when no field matches exactly", "MAXBANNERTOP=t1",
       [](const TarvelConfig& c) { EXPECT_EQ(c.maxBannerTop, "t1"); }},
      {"an unknown key leaves every default", "noSuchField=1",
       [](const TarvelConfig& c) { EXPECT_EQ(engine::json::ToJson(c), engine::json::ToJson(TarvelConfig{})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Start from the defaults, so a case cannot pass on a value left by the one before.
    TarvelConfig::CONFIG = TarvelConfig{};
    TarvelConfig::LoadFromText(c.text);
    c.check(TarvelConfig::CONFIG);
  }
}

TEST_F(TarvelConfigTest, LineFeedsAndCarriageReturnLineFeedsGiveTheSameRecord) {
  TarvelConfig::LoadFromText("tarvelAppId=3\nmaxRewarded=r\nadjustAppToken=tok\n");
  const std::string withLf = engine::json::ToJson(TarvelConfig::CONFIG);
  // Without this reset the second load could match merely because the first load's values were
  // still there.
  TarvelConfig::CONFIG = TarvelConfig{};
  TarvelConfig::LoadFromText("tarvelAppId=3\r\nmaxRewarded=r\r\nadjustAppToken=tok\r\n");
  EXPECT_EQ(engine::json::ToJson(TarvelConfig::CONFIG), withLf);
}

TEST_F(TarvelConfigTest, AValueThatDoesNotConvertStopsTheLoadAtItsLineNamingKeyAndValue) {
  try {
    TarvelConfig::LoadFromText("maxRewarded=r\ntarvelAppId=abc\nmaxInterstitial=i");
    // Reached only when nothing was thrown; FAIL also returns, so the checks below the try block
    // are skipped.
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("tarvelAppId"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos) << e.what();
  }
  EXPECT_EQ(TarvelConfig::CONFIG.maxRewarded, "r");       // the lines before it
  EXPECT_EQ(TarvelConfig::CONFIG.tarvelAppId, -1);
  EXPECT_EQ(TarvelConfig::CONFIG.maxInterstitial, "");    // the lines after it are not read
}

TEST_F(TarvelConfigTest, ARepeatedKeyStopsTheLoadAtItsSecondLine) {
  try {
    TarvelConfig::LoadFromText("freeAds=true\nmaxRewarded=r\nfreeAds=false\nmaxInterstitial=i");
    FAIL() << "no error";
  } catch (const ConfigLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("\"freeAds\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("\"false\""), std::string::npos) << e.what();
  }
  EXPECT_TRUE(TarvelConfig::CONFIG.freeAds);
  EXPECT_EQ(TarvelConfig::CONFIG.maxRewarded, "r");
  EXPECT_EQ(TarvelConfig::CONFIG.maxInterstitial, "");
}

TEST_F(TarvelConfigTest, AMissingOrEmptyResourceKeepsTheDefaultsSilently) {
  testsupport::TempDir assets;
  engine::Paths::SetAssetsDirectory(assets.Path());
  TarvelConfig::RuntimeInit();
  std::ofstream(assets.Path() / "tarvel-service.txt") << "";
  TarvelConfig::RuntimeInit();
  EXPECT_EQ(engine::json::ToJson(TarvelConfig::CONFIG), engine::json::ToJson(TarvelConfig{}));
  EXPECT_TRUE(h.log().Texts().empty());
}

TEST_F(TarvelConfigTest, AnErrorEscapingTheLoadIsLoggedWholeByTheStartUpGuardAndTheGameGoesOn) {
  testsupport::TempDir assets;
  engine::Paths::SetAssetsDirectory(assets.Path());
  // The temporary stream is destroyed at the end of this statement, so the text is flushed and the
  // file closed before the load reads it.
  std::ofstream(assets.Path() / "tarvel-service.txt") << "maxRewarded=r\nfreeAds=perhaps\n";
  engine::Guarded(&TarvelConfig::RuntimeInit);  // as the application's start-up calls it
  EXPECT_TRUE(h.log().ContainsError(
      "Tarvel::ConfigLoadError: tarvel-service line 2: member 'freeAds': \"perhaps\" is not a boolean"));
  EXPECT_EQ(TarvelConfig::CONFIG.maxRewarded, "r");
  EXPECT_FALSE(TarvelConfig::CONFIG.freeAds);
}

TEST_F(TarvelConfigTest, DefaultsAreTheDocumentedOnes) {
  const TarvelConfig c;
  EXPECT_EQ(c.tarvelAppId, -1);
  EXPECT_FALSE(c.freeAds);
  EXPECT_EQ(c.maxSdkKey.size(), 86u);
  // npos here means that no character falls outside letters, digits, '-' and '_'.
  EXPECT_EQ(c.maxSdkKey.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
            std::string::npos);
  EXPECT_TRUE(c.maxInterstitial.empty() && c.adjustAppToken.empty());
}

TEST_F(TarvelConfigTest, TheShippedResourceLoadsWithAdsOnAndEveryServiceConfigured) {
  engine::Paths::SetAssetsDirectory(std::filesystem::path(TARVEL_SOURCE_DIR) / "assets");
  TarvelConfig::RuntimeInit();
  const TarvelConfig& c = TarvelConfig::CONFIG;
  EXPECT_FALSE(c.freeAds);
  EXPECT_EQ(c.maxSdkKey.size(), 86u);
  // The default key also has 86 characters, so the size check alone could not tell a loaded key
  // from the default.
  EXPECT_NE(c.maxSdkKey, TarvelConfig{}.maxSdkKey);
  EXPECT_FALSE(c.maxInterstitial.empty());
  EXPECT_FALSE(c.maxRewarded.empty());
  EXPECT_FALSE(c.maxBannerBottom.empty());
  EXPECT_EQ(c.adjustAppToken.size(), 12u);
  for (const std::string* token : {&c.adjustEventShowInterstitial, &c.adjustEventShowRewarded,
                                   &c.adjustEventCompleteRewarded, &c.adjustEventTokenIAP})
    EXPECT_EQ(token->size(), 6u);
}
