#include <gtest/gtest.h>

#include <chrono>

#include "services/tarvel_app_utils.hpp"

namespace {

class TarvelAppUtilsTest : public ::testing::Test {
 protected:
  void TearDown() override { Tarvel::AppUtils::SetClockForTests(nullptr); }
};

}  // namespace

TEST_F(TarvelAppUtilsTest, ReadsTheInjectedClockInMillisecondsAndWholeSeconds) {
  Tarvel::AppUtils::SetClockForTests([] { return int64_t{1710513425123}; });
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeMiliseconds(), 1710513425123);
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeSeconds(), 1710513425);
}

TEST_F(TarvelAppUtilsTest, SecondsAreNotNarrowedTo32Bits) {
  Tarvel::AppUtils::SetClockForTests([] { return int64_t{3'000'000'000'999}; });
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeSeconds(), 3'000'000'000);
}

TEST_F(TarvelAppUtilsTest, SecondsTruncateTowardZeroBeforeTheEpoch) {
  Tarvel::AppUtils::SetClockForTests([] { return int64_t{-1500}; });
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeSeconds(), -1);
}

TEST_F(TarvelAppUtilsTest, AnEmptyClockRestoresTheSystemClock) {
  Tarvel::AppUtils::SetClockForTests([] { return int64_t{42}; });
  Tarvel::AppUtils::SetClockForTests(nullptr);
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_NEAR(static_cast<double>(Tarvel::AppUtils::CurrentTimeMiliseconds()), static_cast<double>(now), 5000.0);
}
