/*
 * Derives each wait from the number of attempts so far, spreads it with two random draws, one for
 * size and one for direction, and caps it last.
 */
#include "platform/net/backoff.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace engine::net {

Backoff::Backoff() : Backoff(Settings{}) {}

Backoff::Backoff(Settings settings, Random random) : settings_(settings), random_(std::move(random)) {
  // Jitter within 1 keeps base - deviation from going negative; a factor of at least 1 keeps the
  // waits from shrinking.
  settings_.jitter = std::clamp(settings_.jitter, 0.0, 1.0);
  settings_.factor = std::max(settings_.factor, 1.0);
  if (!random_) {
    random_ = [engine = std::mt19937_64{std::random_device{}()}]() mutable {
      return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
  }
}

std::chrono::milliseconds Backoff::Next() {
  const double min = static_cast<double>(settings_.min.count());
  const double max = static_cast<double>(settings_.max.count());
  // Past the cap the exponent only risks overflow; 2^64 times min is plenty.
  const double exponent = std::min<double>(attempts_, 64.0);
  const double base = min * std::pow(settings_.factor, exponent);
  ++attempts_;
  double delay = base;
  if (settings_.jitter > 0) {
    const double deviation = std::floor(random_() * settings_.jitter * base);
    delay = random_() < 0.5 ? base - deviation : base + deviation;
  }
  // With the defaults the fourth base is 8000, spread over 4001 to 11999 and cut to 5000.
  return std::chrono::milliseconds(static_cast<int64_t>(std::clamp(delay, 0.0, max)));
}

}  // namespace engine::net
