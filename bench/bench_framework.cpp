// Cost of the framework's hot paths: saving a progress-sized record (a copy
// handed to the store, whose JSON is written and encrypted when the store
// first needs the text: BM_RecordSave; with the text read back after every
// save, so that every save is written out and encrypted:
// BM_RecordSaveReadAtOnce) and pushing an event to ten handlers.
// Targets: Save at most 30 µs median, a push to 10 handlers at most 2 µs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "framework/data_base_io.hpp"
#include "framework/event_manager.hpp"
#include "framework/event_mono_behaviour.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/runtime.hpp"
#include "platform/storage/pref_store.hpp"

namespace {

struct BenchItem {
  int32_t id = 0;
};
TARVEL_JSON_RECORD(BenchItem, id)

// The shape of the game's progress record: eight members, one a list.
class BenchProgress : public TarvelCommon::DataBase<BenchProgress> {
 public:
  int64_t coin = 0;
  int64_t strength = 0;
  int64_t totalStrength = 0;
  std::vector<BenchItem> listItemUnlock;
  int32_t itemIdUsed = 0;
  int64_t bestHeightFt = 7;
  int32_t upgradeLiftingSpeed = 0;
  int32_t upgradeEarningScale = 0;
};
TARVEL_JSON_RECORD(BenchProgress, coin, strength, totalStrength, listItemUnlock, itemIdUsed, bestHeightFt,
                   upgradeLiftingSpeed, upgradeEarningScale)
TARVEL_DATA(BenchProgress, "BenchProgress");

class BenchEvent : public TarvelCommon::BaseEvent {};
TARVEL_EVENT(BenchEvent, "BENCH_EVENT", true);

class BenchHandler : public TarvelCommon::EventMonoBehaviour {
 public:
  int64_t calls = 0;
  void EventBench(BenchEvent&) { ++calls; }
};
TARVEL_EVENT_HANDLER(BenchHandler, EventBench, "BENCH_EVENT", true);

void RecordSave(benchmark::State& state, bool readAtOnce) {
  const auto dir = std::filesystem::temp_directory_path() / "tarvel-bench-framework";
  std::filesystem::remove_all(dir);
  engine::Paths::SetDataDirectory(dir);
  engine::PrefStore::CloseDefault();

  BenchProgress::Init();
  auto& record = *BenchProgress::INSTANCE;
  engine::PrefStore& store = engine::PrefStore::Default();
  record.coin = 123'456'789'012;
  record.strength = 98'765'432;
  record.totalStrength = 9'876'543'210;
  for (int32_t id = 0; id < 30; ++id) record.listItemUnlock.push_back({id});
  record.itemIdUsed = 29;
  record.bestHeightFt = 1234;
  record.upgradeLiftingSpeed = 12;
  record.upgradeEarningScale = 11;
  for (auto _ : state) {
    ++record.coin;
    BenchProgress::Save();
    if (readAtOnce) benchmark::DoNotOptimize(store.GetRawString("anticheat_BenchProgress"));
  }
  engine::PrefStore::CloseDefault();
  std::filesystem::remove_all(dir);
}

void BM_RecordSave(benchmark::State& state) { RecordSave(state, false); }
BENCHMARK(BM_RecordSave)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
void BM_RecordSaveReadAtOnce(benchmark::State& state) { RecordSave(state, true); }
BENCHMARK(BM_RecordSaveReadAtOnce)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

void BM_PushToTenHandlers(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  std::vector<BenchHandler*> handlers;
  for (int i = 0; i < 10; ++i)
    handlers.push_back(engine::GameObject::Create("h" + std::to_string(i))->AddComponent<BenchHandler>());
  BenchEvent event;
  for (auto _ : state) TarvelCommon::EventManager::PushEvent(event);
  benchmark::DoNotOptimize(handlers.front()->calls);
}
BENCHMARK(BM_PushToTenHandlers)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
