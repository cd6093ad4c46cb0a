#include <gtest/gtest.h>

#include <vector>

#include "platform/net/backoff.hpp"

using namespace engine::net;

namespace {

// Plays back the given draws: each delay takes two, the size of the
// deviation and then its direction (below 0.5: shorter).
Backoff::Random Draws(std::vector<double> values) {
  return [values = std::move(values), i = size_t{0}]() mutable { return values[i++ % values.size()]; };
}

}  // namespace

TEST(Backoff, DelaysDoubleFromOneSecondUpToFiveWithHalfTheirLengthEitherWay) {
  struct Case {
    unsigned attempt;
    long shortest;
    long longest;
  };
  // 1 s, 2 s, 4 s, 8 s, 16 s ... each +/- 50 %, never above 5 s.
  const Case cases[] = {{0, 500, 1500}, {1, 1000, 3000}, {2, 2000, 5000}, {3, 4000, 5000},
                        {4, 5000, 5000}, {10, 5000, 5000}, {200, 5000, 5000}};
  for (const auto& c : cases) {
    // The extremes of the draws: the largest deviation, shorter or longer.
    Backoff shortest(Backoff::Settings{}, Draws({0.999999, 0.0}));
    Backoff longest(Backoff::Settings{}, Draws({0.999999, 0.9}));
    for (unsigned i = 0; i < c.attempt; ++i) {
      shortest.Next();
      longest.Next();
    }
    EXPECT_NEAR(shortest.Next().count(), c.shortest, 1) << "attempt " << c.attempt;
    EXPECT_NEAR(longest.Next().count(), c.longest, 1) << "attempt " << c.attempt;
  }
}

TEST(Backoff, RandomDelaysStayWithinTheirBoundsAndResetStartsOver) {
  Backoff backoff;  // real random draws
  for (int round = 0; round < 3; ++round) {
    for (unsigned attempt = 0; attempt < 12; ++attempt) {
      const double base = 1000.0 * (1u << std::min(attempt, 10u));
      auto delay = backoff.Next().count();
      EXPECT_GE(delay, std::min(base * 0.5, 5000.0)) << "attempt " << attempt;
      EXPECT_LE(delay, std::min(base * 1.5, 5000.0)) << "attempt " << attempt;
    }
    EXPECT_EQ(backoff.Attempts(), 12u);
    backoff.Reset();
    EXPECT_EQ(backoff.Attempts(), 0u);
  }
}

TEST(Backoff, WithoutRandomizationTheDelayIsExact) {
  Backoff backoff(Backoff::Settings{std::chrono::milliseconds(100), std::chrono::milliseconds(700), 2.0, 0.0});
  std::vector<long> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(backoff.Next().count());
  EXPECT_EQ(seen, (std::vector<long>{100, 200, 400, 700, 700}));
}
