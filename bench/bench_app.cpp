// The whole application's headless frame (runtime, game, SDK, layout and
// pointer routing; no drawing) on the game screen and with each popup open.
// The application runs headless and fast, past its splash, with no game
// server. Targets: at most 15 us a frame on the game screen and 30 us with any
// popup open.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "bench_app_fixture.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_x2_speed.hpp"
#include "platform/core/game_object.hpp"

namespace {

// One application for the whole run: its start-up is once per process.
bench::BenchApp& Game() {
  static bench::BenchApp game("tarvel-bench-app");
  return game;
}

// Opens a popup (or nothing), lets it grow, measures frames, then removes it.
void Frames(benchmark::State& state, const char* popupName, const std::function<void()>& open) {
  bench::BenchApp& game = Game();
  if (!game.ready()) {
    state.SkipWithError("the game scene did not load");
    return;
  }
  engine::GameObject* popup = nullptr;
  if (open) {
    open();
    game.Seconds(3.2);  // grown, and the offers' no-thanks button shown
    popup = engine::GameObject::Find(std::string("Canvas/PopupCanvas/") + popupName);
    if (!popup) {
      state.SkipWithError("the popup did not open");
      return;
    }
  }
  for (auto _ : state) game.Frame();
  if (popup) {
    engine::GameObject::Destroy(popup);
    game.Frame();
  }
}

void BM_AppFrame_GameScreen(benchmark::State& state) { Frames(state, nullptr, {}); }
void BM_AppFrame_Bag(benchmark::State& state) { Frames(state, "PopupBag", [] { PopupBag::INSTANCE()->Show({}); }); }
void BM_AppFrame_Upgrade(benchmark::State& state) {
  Frames(state, "PopupUpgrade", [] { PopupUpgrade::INSTANCE()->Show({}); });
}
void BM_AppFrame_Setting(benchmark::State& state) {
  Frames(state, "PopupSetting", [] { PopupSetting::INSTANCE()->Show({}); });
}
void BM_AppFrame_X2Speed(benchmark::State& state) {
  Frames(state, "PopupX2Speed", [] { PopupX2Speed::INSTANCE()->Show({}); });
}
void BM_AppFrame_AutoClick(benchmark::State& state) {
  Frames(state, "PopupAutoClick", [] { PopupAutoClick::INSTANCE()->Show({}); });
}

#define FRAME_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true)
FRAME_BENCH(BM_AppFrame_GameScreen);
FRAME_BENCH(BM_AppFrame_Bag);
FRAME_BENCH(BM_AppFrame_Upgrade);
FRAME_BENCH(BM_AppFrame_Setting);
FRAME_BENCH(BM_AppFrame_X2Speed);
FRAME_BENCH(BM_AppFrame_AutoClick);

}  // namespace

BENCHMARK_MAIN();
