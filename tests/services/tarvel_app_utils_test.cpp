/*
 * Checks the millisecond and second clock readings against a manually set wall clock, and against
 * the system clock once that one is destroyed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/core/clock.hpp"
#include "services/tarvel_app_utils.hpp"

TEST(TarvelAppUtils, ReadsTheWallClockInMillisecondsAndWholeSeconds) {
  engine::ManualWallClock wall(1710513425123);
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeMiliseconds(), 1710513425123);
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeSeconds(), 1710513425);
}

TEST(TarvelAppUtils, SecondsAreNotNarrowedTo32Bits) {
  engine::ManualWallClock wall(3'000'000'000'999);
  // 3,000,000,000 exceeds the signed 32-bit maximum of 2,147,483,647, and the spare 999 ms shows
  // that the remainder is dropped.
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeSeconds(), 3'000'000'000);
}

TEST(TarvelAppUtils, SecondsTruncateTowardZeroBeforeTheEpoch) {
  engine::ManualWallClock wall(-1500);
  // -1500 / 1000 gives -1; flooring would give -2.
  EXPECT_EQ(Tarvel::AppUtils::CurrentTimeSeconds(), -1);
}

TEST(TarvelAppUtils, TheSystemClockRulesAgainOnceTheManualClockIsGone) {
  // The optional lets reset() end the manual clock mid-test.
  std::optional<engine::ManualWallClock> wall(42);
  ASSERT_EQ(Tarvel::AppUtils::CurrentTimeMiliseconds(), 42);
  wall.reset();
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  EXPECT_NEAR(static_cast<double>(Tarvel::AppUtils::CurrentTimeMiliseconds()), static_cast<double>(now), 5000.0);
}
