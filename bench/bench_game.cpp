// Frame cost of the headless "Game" scene as the application builds it (on
// the shipped configuration, a fresh record in a temporary store, no ad
// back-end), with the lift cycle, the controller's height check, the
// count-downs, the timers and the record's saves running as in play. Also an
// hour of game time in one go. Reports frames simulated per second and the
// process's peak memory. And the store's automatic flushes against none: a
// minute of autoplay paced in real time, p99 of the frame's own time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/autoplay.hpp"
#include "app/content/content.hpp"
#include "app/content/popups.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/runtime.hpp"
#include "platform/storage/pref_store.hpp"

namespace {

constexpr int64_t FRAME_NANOS = 16'666'667;

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A game scene on its own runtime and store, removed afterwards.
class GameSceneRun {
 public:
  // `flushDelay` zero: the store never flushes by itself.
  explicit GameSceneRun(std::chrono::milliseconds flushDelay = engine::PrefStore::Options{}.flushDelay, bool bot = false) {
    dataDir_ = std::filesystem::temp_directory_path() / ("tarvel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir_);
    engine::Paths::SetDataDirectory(dataDir_);
    engine::Paths::SetAssetsDirectory(std::filesystem::path(__FILE__).parent_path().parent_path() / "assets");
    engine::PrefStore::Options store;
    store.flushDelay = flushDelay;
    engine::PrefStore::OpenDefault(dataDir_ / "prefs.db", store);
    runtime_ = std::make_unique<engine::Runtime>(clock_);
    GameManager::Init();
    GameConfig::Init();
    GameData::Init();
    GameManager::upgradeStepConfigLiftingSpeed = GameConfig::INSTANCE->GetLiftingSpeed();
    GameManager::upgradeStepConfigEarningScale = GameConfig::INSTANCE->GetEarningScale();
    app::content::RegisterItemModels();
    app::content::RegisterPopups();
    app::content::RegisterSilentSounds();
    app::content::RegisterGameScene();
    runtime_->LoadSceneImmediately(app::content::GAME_SCENE);
    if (bot) {
      runtime_->Instantiate([] {
        auto* go = engine::GameObject::Create("AutoPlayer");
        go->AddComponent<app::AutoPlayer>();
        return go;
      });
    }
    Frame();
  }
  ~GameSceneRun() {
    runtime_.reset();
    engine::PrefStore::CloseDefault();
    std::filesystem::remove_all(dataDir_);
  }
  void Frame() {
    clock_.AdvanceNanos(FRAME_NANOS);
    runtime_->Frame();
  }

 private:
  std::filesystem::path dataDir_;
  engine::ManualClock clock_;
  std::unique_ptr<engine::Runtime> runtime_;
};

void BM_GameSceneFrame(benchmark::State& state) {
  GameSceneRun run;
  for (auto _ : state) run.Frame();
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_GameSceneFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GameSceneOneHour(benchmark::State& state) {
  constexpr int FRAMES = 60 * 60 * 60;
  for (auto _ : state) {
    GameSceneRun run;
    for (int i = 0; i < FRAMES; ++i) run.Frame();
  }
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * FRAMES, benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_GameSceneOneHour)->Unit(benchmark::kSecond)->Iterations(1);

// One minute of autoplay at 60 frames a second of real time; the p99 of the
// time Frame() itself takes, in microseconds.
double PacedMinuteP99(std::chrono::milliseconds flushDelay) {
  GameSceneRun run(flushDelay, /*bot=*/true);
  constexpr int FRAMES = 60 * 60;
  std::vector<double> micros;
  micros.reserve(FRAMES);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < FRAMES; ++i) {
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(FRAME_NANOS) * i);
    const auto t0 = std::chrono::steady_clock::now();
    run.Frame();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(micros.begin(), micros.end());
  return micros[micros.size() * 99 / 100];
}

// Rounds in rotating order (the machine is shared): with the store's own
// flushes (every half second while the bot saves), and with none.
void BM_AutoplayFrameP99FlushesVsNone(benchmark::State& state) {
  constexpr int ROUNDS = 3;
  std::vector<double> with, without;
  for (auto _ : state) {
    for (int round = 0; round < ROUNDS; ++round) {
      for (int k = 0; k < 2; ++k) {
        const bool flushing = (round + k) % 2 == 0;
        const double p99 = PacedMinuteP99(flushing ? engine::PrefStore::Options{}.flushDelay : std::chrono::milliseconds(0));
        (flushing ? with : without).push_back(p99);
        std::fprintf(stderr, "round %d %s flushes: p99 %.0f us\n", round + 1, flushing ? "with" : "without", p99);
      }
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["p99_with_us"] = median(with);
  state.counters["p99_with_min_us"] = *std::min_element(with.begin(), with.end());
  state.counters["p99_with_max_us"] = *std::max_element(with.begin(), with.end());
  state.counters["p99_without_us"] = median(without);
  state.counters["p99_without_min_us"] = *std::min_element(without.begin(), without.end());
  state.counters["p99_without_max_us"] = *std::max_element(without.begin(), without.end());
}
BENCHMARK(BM_AutoplayFrameP99FlushesVsNone)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
