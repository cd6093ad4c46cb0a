// The reconnection delay: `min` doubling (by `factor`) at every attempt, with
// a random deviation of up to `jitter` of the delay either way, never above
// `max`. With the defaults: about 1 s, 2 s, 4 s, then 5 s for good, each
// +/- 50 %. The only place the client's waiting times are decided.
// Not thread-safe: the network thread owns its instance.
#pragma once

#include <chrono>
#include <functional>

namespace engine::net {

class Backoff {
 public:
  struct Settings {
    std::chrono::milliseconds min{1000};
    std::chrono::milliseconds max{5000};
    double factor = 2.0;
    double jitter = 0.5;  // randomization factor, 0 to 1
  };
  // Draws uniformly from [0, 1); tests pass their own.
  using Random = std::function<double()>;

  Backoff();
  explicit Backoff(Settings settings, Random random = {});

  // The delay before the next attempt; counts the attempt.
  std::chrono::milliseconds Next();
  // After a successful connection: the next delay starts from `min` again.
  void Reset() { attempts_ = 0; }
  unsigned Attempts() const { return attempts_; }

 private:
  Settings settings_;
  Random random_;
  unsigned attempts_ = 0;
};

}  // namespace engine::net
