/*
 * Checks the AppUtils helpers one group at a time: number texts, random draws, clock readings,
 * version parsing, Elo ratings, logging, stored flags, connectivity, clearing of scene objects and
 * canvas positions. Pure functions are run over tables of inputs and expected results, with the
 * input streamed out so that a failure names its row. The other helpers read state that is not
 * passed to them, so a test first sets it up: a seed in AppUtils::rnd, a manual clock, a log
 * capture, a reachability value, or a Harness with a store and a scene. That state must be in
 * place before the helper is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "build_settings.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "game/app_utils.hpp"
#include "harness.hpp"
#include "platform/core/application.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/screen.hpp"
#include "platform/storage/pref_store.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/world/camera.hpp"
#include "services/tarvel_app_utils.hpp"

namespace {

// One row of the integer format tables. The number is 64 bits wide so that the rows can reach both
// ends of the int64_t range.
struct ShortCase {
  int64_t number;
  const char* text;
};

// 2024-03-15 14:37:05.123 UTC
constexpr int64_t MARCH_15_2024_AT_14_37 = 1710513425123;

}  // namespace

// --- Number formats ---------------------------------------------------------

TEST(AppUtilsFormat, SortNumberShortensFromOneHundredThousandAndNeverRoundsUp) {
  // The rows sit on both sides of each change of unit. Digits are cut off, not rounded: 99'999'999
  // gives 99999K, where rounding would give 100000K. B is the largest unit, so its count keeps
  // growing, and negative numbers are written in full whatever their size.
  const ShortCase cases[] = {
      {0, "0"},
      {950, "950"},
      {99'999, "99999"},
      {100'000, "100K"},
      {123'456, "123K"},
      {99'999'999, "99999K"},
      {100'000'000, "100M"},
      {2'500'000'000, "2500M"},
      {99'999'999'999, "99999M"},
      {100'000'000'000, "100B"},
      {1'234'567'890'123, "1234B"},
      {std::numeric_limits<int64_t>::max(), "9223372036B"},
      {-5, "-5"},
      {-123'456, "-123456"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppUtils::FormatSortNumber(c.number), c.text) << c.number;
}

TEST(AppUtilsFormat, SortNumber2ShortensFromTenThousand) {
  // Each unit starts at a tenth of the number FormatSortNumber needs: 12'345 is already 12K here,
  // while 99'999 still has all its digits there. Cutting and negative numbers work the same way.
  const ShortCase cases[] = {
      {9'999, "9999"},
      {10'000, "10K"},
      {12'345, "12K"},
      {9'999'999, "9999K"},
      {10'000'000, "10M"},
      {9'999'999'999, "9999M"},
      {10'000'000'000, "10B"},
      {12'000'000'000, "12B"},
      {-123'456, "-123456"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppUtils::FormatSortNumber2(c.number), c.text) << c.number;
}

TEST(AppUtilsFormat, WholeNumbersHaveAllDigitsAndNoSeparators) {
  // The smallest int64_t has no positive counterpart in 64 bits, so a formatter that flipped the
  // sign before writing the digits would overflow on the last row.
  const ShortCase cases[] = {
      {12, "12"},
      {-7, "-7"},
      {0, "0"},
      {1'234'567, "1234567"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppUtils::FormatNumber(c.number), c.text) << c.number;
}

TEST(AppUtilsFormat, SignedNumbersShowPlusForZeroAndPositives) {
  // Zero takes the plus sign too. Negative numbers bring their own minus, so nothing is put in
  // front of them.
  const ShortCase cases[] = {
      {5, "+5"},
      {0, "+0"},
      {-5, "-5"},
      {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppUtils::FormatNumberSign(c.number), c.text) << c.number;
}

TEST(AppUtilsFormat, DecimalsAreExactlyTwoRoundedHalfAwayFromZero) {
  // The number is a double so that the call below picks the decimal form of FormatNumber. With an
  // int64_t, 2 would come out as "2" and not as "2.00".
  struct Case {
    double number;
    const char* text;
  } const cases[] = {
      {1.5, "1.50"},
      {2, "2.00"},
      {0, "0.00"},
      {-1.5, "-1.50"},
      {0.125, "0.13"},    // an exact tie rounds away from zero
      {-0.125, "-0.13"},
      {1.005, "1.01"},    // stored as 1.00499999..., read to 15 digits
      {2.675, "2.68"},
      {0.005, "0.01"},
      {0.0049, "0.00"},
      {-0.004, "0.00"},   // rounds to zero: no sign
      {9.995, "10.00"},
      {99.999, "100.00"},
      {1234567.891, "1234567.89"},
      {1e20, "100000000000000000000.00"},
      {std::nan(""), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppUtils::FormatNumber(c.number), c.text) << c.number;
}

// --- Random draws -----------------------------------------------------------

TEST(AppUtilsRandom, RandomIntExcludesTheUpperBound) {
  // A fixed seed makes the 300 draws the same on each run, so the check that each of the three
  // values turns up cannot fail by chance now and then.
  AppUtils::rnd.seed(7);
  std::vector<int> seen(3, 0);
  for (int i = 0; i < 300; ++i) {
    const int32_t x = AppUtils::RandomInt(0, 3);
    // These must be ASSERTs: x is the index into seen just below, and a value outside 0 to 2 would
    // write past the vector.
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 3);
    ++seen[x];
  }
  for (int count : seen) EXPECT_GT(count, 0);
}

TEST(AppUtilsRandom, RandomIntWithEqualBoundsGivesTheBoundAndRefusesReversedOnes) {
  // With equal bounds the half-open range holds no value at all, yet the call returns the bound
  // instead of refusing.
  EXPECT_EQ(AppUtils::RandomInt(4, 4), 4);
  EXPECT_THROW(AppUtils::RandomInt(5, 4), std::invalid_argument);
}

TEST(AppUtilsRandom, RandomFloatStaysWithinTheBoundsInEitherOrder) {
  AppUtils::rnd.seed(11);
  for (int i = 0; i < 1000; ++i) {
    const float a = AppUtils::RandomFloat(-50, 50);
    ASSERT_GE(a, -50.0f);
    ASSERT_LE(a, 50.0f);
    // Here the larger bound comes first. RandomInt throws on such a pair, while RandomFloat still
    // has to land between 0.6 and 1.
    const float b = AppUtils::RandomFloat(1, 0.6f);
    ASSERT_GE(b, 0.6f);
    ASSERT_LE(b, 1.0f);
  }
  EXPECT_EQ(AppUtils::RandomFloat(2.5f, 2.5f), 2.5f);
}

TEST(AppUtilsRandom, OccurrenceIsNeverBelowZeroPercentAndAlwaysAboveOneHundred) {
  AppUtils::rnd.seed(3);
  for (int i = 0; i < 200; ++i) {
    EXPECT_FALSE(AppUtils::isOccurrence(0));
    // The chance is given in percent. The value lies above 100, so this says nothing about a
    // chance of exactly 100.
    EXPECT_TRUE(AppUtils::isOccurrence(100.5f));
  }
}

TEST(AppUtilsRandom, WeightedDrawOfAnEmptyOrSingleListIsZero) {
  AppUtils::rnd.seed(5);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(AppUtils::RandomWithProbably({}), 0);
    const float single[] = {3};
    EXPECT_EQ(AppUtils::RandomWithProbably(single), 0);
    const float tiny[] = {0.05f};  // the draw falls below the band: still 0
    EXPECT_EQ(AppUtils::RandomWithProbably(tiny), 0);
  }
}

TEST(AppUtilsRandom, WeightedDrawNeverPicksAZeroWeight) {
  AppUtils::rnd.seed(9);
  // The zero weights stand at both ends, so a draw that lands on the very edge of the middle band
  // must not slip to index 0 or 2.
  const float weights[] = {0, 5, 0};
  for (int i = 0; i < 200; ++i) EXPECT_EQ(AppUtils::RandomWithProbably(weights), 1);
}

TEST(AppUtilsRandom, AProcessResetStartsTheDrawsAgainFromTheProcessesSeed) {
  // Eight draws from a million values each make a sequence that two different generator states
  // will practically never share.
  const auto draws = [] {
    std::vector<int32_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(AppUtils::RandomInt(0, 1'000'000));
    return out;
  };
  // The seed moves the generator to a known other state, so the reset that follows has to replace
  // it. The last check seeds with 4 again to show that the reset does not simply lead back to this
  // sequence.
  AppUtils::rnd.seed(4);
  engine::ProcessState::Reset();
  const std::vector<int32_t> first = draws();
  engine::ProcessState::Reset();
  EXPECT_EQ(draws(), first);
  AppUtils::rnd.seed(4);
  EXPECT_NE(draws(), first);
}

TEST(AppUtilsRandom, WeightedDrawFollowsTheWeights) {
  AppUtils::rnd.seed(1);
  const float weights[] = {50, 30, 20};
  std::vector<int> seen(3, 0);
  // With 20000 draws the share of a 50% weight strays by about 0.0035 (one standard deviation), so
  // the tolerance of 0.02 is more than five times the usual scatter.
  const int draws = 20000;
  for (int i = 0; i < draws; ++i) ++seen[AppUtils::RandomWithProbably(weights)];
  EXPECT_NEAR(seen[0] / double(draws), 0.50, 0.02);
  EXPECT_NEAR(seen[1] / double(draws), 0.30, 0.02);
  EXPECT_NEAR(seen[2] / double(draws), 0.20, 0.02);
}

TEST(AppUtilsRandom, ShuffleKeepsTheElementsAndLeavesShortArraysAlone) {
  std::vector<int> one = {42};
  AppUtils::Shuffle(one);
  EXPECT_EQ(one, std::vector<int>{42});
  std::vector<int> none;
  AppUtils::Shuffle(none);
  EXPECT_TRUE(none.empty());

  std::vector<int> sorted(20);
  std::iota(sorted.begin(), sorted.end(), 0);
  bool moved = false;
  // A correct shuffle may by chance return the order it was given, so one unchanged result is not
  // a failure. Each attempt shuffles a fresh copy, and the loop ends at the first one that moved.
  for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
    auto values = sorted;
    AppUtils::Shuffle(values);
    EXPECT_TRUE(std::is_permutation(values.begin(), values.end(), sorted.begin()));
    moved = values != sorted;
  }
  EXPECT_TRUE(moved);
}

// --- Clock readings ---------------------------------------------------------

namespace {

// Holds a clock that the test sets by hand, in milliseconds since 1970. The tests never hand it to
// AppUtils, so Fix has to come before the reading.
class AppUtilsClock : public ::testing::Test {
 protected:
  void Fix(int64_t ms) { wall.SetMillis(ms); }
  engine::ManualWallClock wall;
};

}  // namespace

TEST_F(AppUtilsClock, ReadsDateAndTimeInUtc) {
  Fix(MARCH_15_2024_AT_14_37);
  EXPECT_EQ(AppUtils::CurrentTimeMiliseconds(), MARCH_15_2024_AT_14_37);
  EXPECT_EQ(AppUtils::CurrentTimeSeconds(), 1710513425);
  // The date is packed as year * 10000 + month * 100 + day, so 2024, 3 and 15 give 20240315. The
  // time below is hour * 100 + minute: 14 and 37 give 1437. Seconds and milliseconds are dropped.
  EXPECT_EQ(AppUtils::CurrentDateInt(), 20240315);
  EXPECT_EQ(AppUtils::CurrentTimeInt(), 1437);
}

TEST_F(AppUtilsClock, ReadsTheLastMinuteOfADay) {
  // One millisecond later it is the year 2000, so any rounding up would show as 20000101 and 0.
  Fix(946684799999);  // 1999-12-31 23:59:59.999 UTC
  EXPECT_EQ(AppUtils::CurrentDateInt(), 19991231);
  EXPECT_EQ(AppUtils::CurrentTimeInt(), 2359);
}

TEST_F(AppUtilsClock, SecondsAreNarrowedTo32Bits) {
  Fix(3'000'000'000'000);  // in 2065
  // 3'000'000'000 is above the int32_t maximum of 2'147'483'647, so it wraps by 2^32 to
  // -1294967296. The cast works out the same value for the comparison.
  EXPECT_EQ(AppUtils::CurrentTimeSeconds(), static_cast<int32_t>(int64_t{3'000'000'000}));
}

// --- Version number ---------------------------------------------------------

TEST(AppUtilsVersion, TakesTheSecondPartOfTheVersionText) {
  // The second part may have spaces around it, leading zeros or a sign, and a third part is not
  // needed.
  struct Case {
    const char* text;
    int32_t version;
  } const cases[] = {
      {"1.23.4", 23}, {"1.0.0", 0}, {"2.5", 5}, {"3.007.1", 7}, {"1. 8 .2", 8}, {"1.-2.0", -2}, {"1.+4", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(AppUtils::GetAppVersion(c.text), c.version) << c.text;
}

TEST(AppUtilsVersion, RefusesTextsWithoutANumericSecondPart) {
  // The second part has to be there and be a number to its last character, which rules out "1.2x".
  // The last text is all digits but does not fit in 32 bits, and it is refused rather than
  // wrapped.
  for (const char* text : {"", "1", "1..2", "1.x.2", "1.2x", "1.", "1.99999999999"}) {
    EXPECT_THROW(AppUtils::GetAppVersion(text), std::invalid_argument) << text;
  }
}

// The configured version text (TARVEL_APP_VERSION, "1.0.0" by default): its
// second part, as the build worked it out, or a refusal when it has none.
TEST(AppUtilsVersion, IsTheSecondPartOfTheConfiguredVersionText) {
#ifdef TARVEL_TEST_VERSION_NUMBER
  EXPECT_EQ(AppUtils::GetAppVersion(), TARVEL_TEST_VERSION_NUMBER) << build_settings::APP_VERSION;
#else
  EXPECT_THROW(AppUtils::GetAppVersion(), std::invalid_argument) << build_settings::APP_VERSION;
#endif
}

// --- Elo ratings ------------------------------------------------------------

TEST(AppUtilsElo, EqualRatingsMoveByHalfTheMultiplier) {
  EXPECT_FLOAT_EQ(AppUtils::GetProbabilityWinning(1500, 1500), 0.5f);
  // The new rating is the old one plus multiplier * (result - probability), with 1 for a win and 0
  // for a loss: 1500 + 32 * 0.5 = 1516, and 1500 - 32 * 0.5 = 1484.
  EXPECT_FLOAT_EQ(AppUtils::GetEloEarns(1500, 1500, 32, true), 1516);
  EXPECT_FLOAT_EQ(AppUtils::GetEloEarns(1500, 1500, 32, false), 1484);
}

TEST(AppUtilsElo, TheFavouriteGainsLittleFromAWin) {
  // The probability is 1 / (1 + 10^((1400 - 1600) / 400)), about 0.76. A win therefore adds 32 *
  // 0.24 = 7.7 points, and a loss costs 32 * 0.76 = 24.3.
  EXPECT_NEAR(AppUtils::GetProbabilityWinning(1600, 1400), 0.7597f, 1e-4);
  EXPECT_NEAR(AppUtils::GetEloEarns(1600, 1400, 32, true), 1607.7f, 0.05);
  EXPECT_NEAR(AppUtils::GetEloEarns(1600, 1400, 32, false), 1575.69f, 0.05);
}

TEST(AppUtilsElo, AZeroMultiplierKeepsTheRating) {
  EXPECT_EQ(AppUtils::GetEloEarns(1500, 1500, 0, true), 1500);
  EXPECT_EQ(AppUtils::GetEloEarns(1500, 1500, 0, false), 1500);
}

// --- Log --------------------------------------------------------------------

TEST(AppUtilsLog, LogWritesAMessage) {
  testsupport::LogCapture capture;
  AppUtils::Log("hello");
  const auto lines = capture.Lines();
  // An ASSERT, because lines[0] below would read past the end of an empty list.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, engine::LogLevel::Message);
  EXPECT_EQ(lines[0].text, "hello");
}

TEST(AppUtilsLog, LogErrorWritesTheErrorThenItsTraceAsTwoErrors) {
  testsupport::LogCapture capture;
  AppUtils::LogError(std::out_of_range("index 3"));
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
  EXPECT_EQ(lines[0].text, "std::out_of_range: index 3");
  EXPECT_EQ(lines[1].level, engine::LogLevel::Error);
  EXPECT_EQ(lines[1].text, "<no stack trace>");
}

TEST(AppUtilsLog, LogErrorTakesACaughtErrorOfAnyKind) {
  testsupport::LogCapture capture;
  try {
    throw 7;
  } catch (...) {
    // The thrown int has no message to show, hence the "unknown error" text.
    // std::current_exception gives the error only while it is being handled, so the call has to
    // stay inside the catch block.
    AppUtils::LogError(std::current_exception());
  }
  EXPECT_TRUE(capture.ContainsError("unknown error"));
  EXPECT_EQ(capture.Lines().size(), 2u);
}

// --- Stored flags -------------------------------------------------------------

TEST(AppUtilsFlags, FlagsAreUnsetUntilStored) {
  testsupport::Harness h;
  EXPECT_FALSE(AppUtils::GetRemoveAds());
  EXPECT_FALSE(AppUtils::IsRated());

  AppUtils::SetRemoveAds();
  EXPECT_TRUE(AppUtils::GetRemoveAds());
  EXPECT_FALSE(AppUtils::IsRated());
  // The flag is kept as the integer 1 under its own key, which is why setting it left IsRated
  // unchanged.
  EXPECT_EQ(TarvelCommon::AntiCheatPref::GetInt("pref_remove_ads", 0), 1);
}

TEST(AppUtilsFlags, RateMarksTheGameRatedAndKeepsTheStars) {
  testsupport::Harness h;
  AppUtils::Rate(4);
  EXPECT_TRUE(AppUtils::IsRated());
  EXPECT_FALSE(AppUtils::GetRemoveAds());
  EXPECT_EQ(TarvelCommon::AntiCheatPref::GetInt("pref_rated", 0), 1);
  EXPECT_EQ(TarvelCommon::AntiCheatPref::GetInt("pref_rate_star", 0), 4);
  // Stored encrypted: the store itself holds no plain "4".
  EXPECT_NE(engine::PrefStore::Default().GetString("anticheat_pref_rate_star"), "4");
}

TEST(AppUtilsFlags, AFlagOtherThanOneIsNotSet) {
  testsupport::Harness h;
  TarvelCommon::AntiCheatPref::SetInt("pref_rated", 2);
  EXPECT_FALSE(AppUtils::IsRated());
}

TEST(AppUtilsFlags, ADamagedFlagCountsAsNotSetWithAnErrorLine) {
  testsupport::Harness h;
  // Written straight to the store, under the key with the "anticheat_" prefix that AntiCheatPref
  // puts before its names, so the text skips encryption and cannot be read back as a flag.
  engine::PrefStore::Default().SetString("anticheat_pref_remove_ads", "not base64!");
  EXPECT_FALSE(AppUtils::GetRemoveAds());
  EXPECT_TRUE(h.log().ContainsError("the stored flag \"pref_remove_ads\" cannot be read"));
}

// --- Connectivity -----------------------------------------------------------

TEST(AppUtilsConnectivity, OnlyAnUnreachableNetworkCountsAsOffline) {
  using engine::NetworkReachability;
  const std::pair<NetworkReachability, bool> cases[] = {
      {NetworkReachability::NotReachable, false},
      {NetworkReachability::ReachableViaCarrierDataNetwork, true},
      {NetworkReachability::ReachableViaLocalAreaNetwork, true},
  };
  for (const auto& [reachability, online] : cases) {
    // InternetAvaiable takes no argument and reads this application-wide value, so it is set anew
    // for each row.
    engine::Application::SetInternetReachability(reachability);
    EXPECT_EQ(AppUtils::InternetAvaiable(), online) << static_cast<int>(reachability);
  }
}

// --- Scene tree ---------------------------------------------------------------

TEST(AppUtilsSceneTree, RemoveAllChildDestroysEveryDirectChildAtTheEndOfTheFrame) {
  testsupport::Harness h;
  engine::GameObject* grid = engine::GameObject::Create("Grid");
  // A Ref reads as null once its object is destroyed, so the cells can be checked after the frame,
  // when plain pointers would dangle.
  std::vector<engine::Ref<engine::GameObject>> cells;
  for (int i = 0; i < 4; ++i) cells.emplace_back(engine::GameObject::Create("Cell", grid->transform));
  engine::Ref<engine::GameObject> icon = engine::GameObject::Create("Icon", cells[0]->transform);

  AppUtils::RemoveAllChild(grid);
  EXPECT_EQ(grid->transform->childCount(), 4) << "destruction waits for the end of the frame";
  h.Frames(1);

  EXPECT_EQ(grid->transform->childCount(), 0);
  for (const auto& cell : cells) EXPECT_EQ(cell.Get(), nullptr);
  EXPECT_EQ(icon.Get(), nullptr) << "grandchildren go with their parent";
  // Only the children go; the grid itself is not even marked for destruction.
  EXPECT_FALSE(grid->IsDestroyMarked());
}

TEST(AppUtilsSceneTree, RemoveAllChildOfAnAbsentObjectIsAnError) {
  EXPECT_THROW(AppUtils::RemoveAllChild(nullptr), std::invalid_argument);
}

// --- Canvas positions -----------------------------------------------------------

namespace {

// A screen that is not of the canvas's reference shape, so that canvas
// units, pixels and viewport fractions all differ.
class AppUtilsCanvas : public ::testing::Test {
 protected:
  // The screen size is set first and the canvas size read last, since the expected points are
  // worked out from that size. The camera stands away from the world's origin, so a mapping that
  // ignored its position would show.
  void SetUp() override {
    engine::Screen::SetResolution(1080, 2340);
    canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
    camera = engine::GameObject::Create("Main Camera")->AddComponent<engine::Camera>();
    camera->transform->SetPosition({0, 2, 10});
    size = canvas->size();
  }

  static void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, const std::string& where) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << where;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << where;
    EXPECT_NEAR(actual.z, expected.z, 0.01f) << where;
  }

  testsupport::Harness h;
  engine::Canvas* canvas = nullptr;
  engine::Camera* camera = nullptr;
  engine::Vector2 size;

  // Viewport points of the centre and the corners, and where they sit on the
  // canvas (in halves of its width and height).
  struct Point {
    const char* name;
    float viewportX, viewportY;
    float halfWidths, halfHeights;
  };
  static constexpr Point POINTS[] = {
      {"centre", 0.5f, 0.5f, 0, 0},      {"lower left", 0, 0, -1, -1}, {"upper left", 0, 1, -1, 1},
      {"upper right", 1, 1, 1, 1},       {"lower right", 1, 0, 1, -1},
  };
  // Canvas positions are measured from the centre, so the lower left corner is (-size.x / 2,
  // -size.y / 2) and the centre is (0, 0).
  engine::Vector3 OnCanvas(const Point& p) const { return {p.halfWidths * size.x / 2, p.halfHeights * size.y / 2, 0}; }
};

}  // namespace

TEST_F(AppUtilsCanvas, ViewportAndScreenCentreAndCornersMapToTheCanvasCentreAndCorners) {
  // If canvas units equalled pixels, a mapping that forgot to scale between them would pass the
  // checks below.
  ASSERT_NE(size.x, 1080.0f) << "the canvas is laid out in its own units";
  for (const Point& p : POINTS) {
    ExpectNear(AppUtils::ViewportToCanvasPosition(canvas, {p.viewportX, p.viewportY, 0}), OnCanvas(p), p.name);
    const engine::Vector3 pixels{p.viewportX * 1080, p.viewportY * 2340, 0};
    ExpectNear(AppUtils::ScreenToCanvasPosition(canvas, pixels), OnCanvas(p), p.name);
  }
}

TEST_F(AppUtilsCanvas, WorldPointsMapThroughTheMainCamerasView) {
  for (const Point& p : POINTS) {
    // The world point the camera sees at that place of the screen, 10 units away.
    const engine::Vector3 world = camera->ViewportToWorldPoint({p.viewportX, p.viewportY, 10});
    ExpectNear(AppUtils::WorldToCanvasPosition(canvas, world), OnCanvas(p), p.name);
    const engine::Vector2 ui = AppUtils::WorldToUISpace(canvas, world);
    // Both calls agree here because the canvas object has not been moved; the next test moves it
    // and they part.
    ExpectNear({ui.x, ui.y, 0}, OnCanvas(p), p.name);
  }
}

TEST_F(AppUtilsCanvas, UISpaceIsInWorldSpaceWhereTheCanvasObjectIsMoved) {
  canvas->transform->SetPosition({100, -50, 0});
  const engine::Vector3 upperRight = camera->ViewportToWorldPoint({1, 1, 10});

  ExpectNear(AppUtils::WorldToCanvasPosition(canvas, upperRight), {size.x / 2, size.y / 2, 0}, "canvas space");
  const engine::Vector2 ui = AppUtils::WorldToUISpace(canvas, upperRight);
  // The canvas object's own position is added to the canvas position, so the upper right corner
  // lies at 100 + size.x / 2 and -50 + size.y / 2.
  ExpectNear({ui.x, ui.y, 0}, {100 + size.x / 2, -50 + size.y / 2, 0}, "world space");
}

TEST_F(AppUtilsCanvas, AbsentCanvasOrMainCameraIsAnError) {
  EXPECT_THROW(AppUtils::ViewportToCanvasPosition(nullptr, {}), std::invalid_argument);
  EXPECT_THROW(AppUtils::WorldToUISpace(nullptr, {}), std::invalid_argument);
  // The camera stays in the scene but no longer counts as the main one, and the canvas is valid.
  // The error is therefore about the state of the scene, not about an argument.
  camera->isMain = false;
  EXPECT_THROW(AppUtils::WorldToCanvasPosition(canvas, {}), std::logic_error);
  EXPECT_THROW(AppUtils::WorldToUISpace(canvas, {}), std::logic_error);
}
