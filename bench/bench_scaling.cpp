// How the runtime's frame grows with the number of objects: N objects with a
// per-frame step, N looping tweens (scales of roots; world moves of children),
// N waiting routines, and updates, scales and routines at once,
// for N = 100 ... 100k. A frame is 1/60 s of manual-clock time; the cost
// should grow linearly with N.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/tween.hpp"

namespace {

constexpr int64_t kFrameNanos = 16'666'667;

struct Counter : engine::Behaviour {
  int64_t n = 0;
  void Update() override { ++n; }
};

// A scale tween that starts the next one when it completes, as a pulsing
// effect does; lengths are spread so about one tween in 40 restarts a frame.
struct Pulse : engine::Behaviour {
  float length = 0.5f;
  bool grow = true;
  void Start() override { Next(); }
  void Next() {
    grow = !grow;
    engine::Tweens::Scale(transform, grow ? engine::Vector3{1.2f, 1.2f, 1.2f} : engine::Vector3::One(), length)
        .OnComplete([this] { Next(); });
  }
};

// A world move that starts the next one when it completes, as a flying
// coin does, under a parent that stays where it is.
struct Glide : engine::Behaviour {
  float length = 0.5f;
  bool out = true;
  void Start() override { Next(); }
  void Next() {
    out = !out;
    engine::Tweens::Move(transform, out ? engine::Vector3{3, 2, 0} : engine::Vector3{-3, -2, 0}, length)
        .OnComplete([this] { Next(); });
  }
};

// A routine that wakes every `every` seconds of game time.
struct Sleeper : engine::Behaviour {
  float every = 1;
  int64_t wakes = 0;
  void Start() override { StartCoroutine(Loop()); }
  engine::Routine Loop() {
    while (true) {
      co_await engine::WaitForSeconds{every};
      ++wakes;
    }
  }
};

enum Load { kUpdates = 1, kTweens = 2, kRoutines = 4, kWorldMoves = 8 };

void Run(benchmark::State& state, int load) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  const int64_t n = state.range(0);
  // World moves go on under 16 turned and scaled parents.
  std::vector<engine::Transform*> parents;
  for (int p = 0; (load & kWorldMoves) && p < 16; ++p) {
    auto* parent = engine::GameObject::Create("parent")->transform;
    parent->SetLocalPosition({static_cast<float>(p), 1, 0});
    parent->SetLocalEulerAngles({0, 0, 10.0f * static_cast<float>(p)});
    parent->SetLocalScale({0.5f, 0.5f, 1});
    parents.push_back(parent);
  }
  for (int64_t i = 0; i < n; ++i) {
    auto* go = engine::GameObject::Create("object", parents.empty() ? nullptr : parents[static_cast<size_t>(i) % 16]);
    float spread = static_cast<float>(i % 97) / 97.0f;  // 0 .. 1
    if (load & kUpdates) go->AddComponent<Counter>();
    if (load & kTweens) go->AddComponent<Pulse>()->length = 0.4f + 0.4f * spread;
    if (load & kRoutines) go->AddComponent<Sleeper>()->every = 1.0f + 2.0f * spread;
    if (load & kWorldMoves) go->AddComponent<Glide>()->length = 0.4f + 0.4f * spread;
  }
  for (int i = 0; i < 3; ++i) {  // creation steps, first tweens and waits
    clock.AdvanceNanos(kFrameNanos);
    rt.Frame();
  }
  for (auto _ : state) {
    clock.AdvanceNanos(kFrameNanos);
    rt.Frame();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Updates(benchmark::State& state) { Run(state, kUpdates); }
void BM_Tweens(benchmark::State& state) { Run(state, kTweens); }
void BM_Routines(benchmark::State& state) { Run(state, kRoutines); }
void BM_WorldMoves(benchmark::State& state) { Run(state, kWorldMoves); }
void BM_AllThree(benchmark::State& state) { Run(state, kUpdates | kTweens | kRoutines); }

#define SCALES RangeMultiplier(10)->Range(100, 100'000)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Updates)->SCALES;
BENCHMARK(BM_Tweens)->SCALES;
BENCHMARK(BM_WorldMoves)->SCALES;
BENCHMARK(BM_Routines)->SCALES;
BENCHMARK(BM_AllThree)->SCALES;

}  // namespace

BENCHMARK_MAIN();
