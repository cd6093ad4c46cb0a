// Frame cost of the headless "Game" scene as the application builds it (on
// the shipped configuration, a fresh record in a temporary store, no ad
// back-end), with the lift cycle, the controller's height check, the
// count-downs, the timers and the record's saves running as in play. Also an
// hour of game time in one go. Reports frames simulated per second and the
// process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/content/content.hpp"
#include "app/content/popups.hpp"
#include "game/game_config.hpp"
#include "game/game_data.hpp"
#include "game/game_manager.hpp"
#include "platform/core/clock.hpp"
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
  GameSceneRun() {
    dataDir_ = std::filesystem::temp_directory_path() / ("tarvel-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir_);
    engine::Paths::SetDataDirectory(dataDir_);
    engine::Paths::SetAssetsDirectory(std::filesystem::path(__FILE__).parent_path().parent_path() / "assets");
    engine::PrefStore::CloseDefault();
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

}  // namespace

BENCHMARK_MAIN();
