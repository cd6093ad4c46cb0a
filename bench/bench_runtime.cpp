// Frame cost of the runtime: an empty frame, and 1,000 live objects with one
// trivial per-frame component each.
#include <benchmark/benchmark.h>

#include "platform/core/game_object.hpp"
#include "platform/core/runtime.hpp"

namespace {

struct Counter : engine::Behaviour {
  int64_t n = 0;
  void Update() override { ++n; }
};

void BM_EmptyFrame(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  for (auto _ : state) {
    clock.AdvanceNanos(16'666'667);
    rt.Frame();
  }
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameWithLiveObjects(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  for (int i = 0; i < state.range(0); ++i)
    engine::GameObject::Create("o" + std::to_string(i))->AddComponent<Counter>();
  rt.Frame();
  for (auto _ : state) {
    clock.AdvanceNanos(16'666'667);
    rt.Frame();
  }
}
BENCHMARK(BM_FrameWithLiveObjects)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
