// Cost of drawing the game with the desktop front-end on SDL's software
// renderer at 720x1280: the game screen at rest, the character mid-lift,
// each popup over it, and the full-screen test ad. The scene is the real one
// (the application, headless on the manual clock, past its splash). Targets:
// a game frame at most 4 ms median, every popup and the test ad at most 3 ms.
//
// Peak memory of the windowed game is measured outside this binary, e.g.
//   xvfb-run -s "-screen 0 1280x1024x24" /usr/bin/time -v build/release/src/tarvel-lift --seconds 60
// and read its "Maximum resident set size".
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>


#include "bench_app_fixture.hpp"
#include "game/popup_auto_click.hpp"
#include "game/popup_bag.hpp"
#include "game/popup_setting.hpp"
#include "game/popup_upgrade.hpp"
#include "game/popup_x2_speed.hpp"
#include "platform/standins/ad_mediation.hpp"
#include "services/tarvel_config.hpp"
#include "platform/core/game_object.hpp"
#include "platform/ui/text.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/ui/tap.hpp"

namespace {

// One application for the whole run (its start-up is once per process),
// drawn offscreen at 720x1280.
class Game {
 public:
  static Game& Get() {
    static Game game;
    return game;
  }
  app::App& app() { return app_.app(); }
  engine::sdl::Frontend& frontend() { return *frontend_; }
  bool ready() const { return app_.ready(); }
  void Seconds(double s) { app_.Seconds(s); }
  void Frame() { app_.Frame(); }

 private:
  Game() : app_("tarvel-bench-frontend") {
    engine::sdl::FrontendOptions draw;
    draw.window = false;
    draw.width = 720;
    draw.height = 1280;
    draw.sound = false;
    draw.hooks = false;
    frontend_ = std::make_unique<engine::sdl::Frontend>(app_.app().runtime(), draw);
  }
  ~Game() { frontend_.reset(); }

  bench::BenchApp app_;
  std::unique_ptr<engine::sdl::Frontend> frontend_;
};

// `between` runs (untimed) before each drawn frame, after the game's frame.
void DrawFrames(benchmark::State& state, const std::function<void(int)>& between = {}) {
  Game& game = Game::Get();
  if (!game.ready()) {
    state.SkipWithError("the game scene did not load");
    return;
  }
  game.frontend().Draw();  // warm caches: fonts, text, pictures
  const auto before = game.frontend().drawStats();
  int frame = 0;
  for (auto _ : state) {
    // The game runs a frame between two drawn ones (untimed), as it does
    // on screen: what moves under or in a popup is drawn moved.
    state.PauseTiming();
    game.Frame();
    if (between) between(frame++);
    state.ResumeTiming();
    game.frontend().Draw();
  }
  const auto after = game.frontend().drawStats();
  const double frames = static_cast<double>(after.frames - before.frames);
  if (frames > 0) {
    state.counters["cached"] = static_cast<double>(after.fromCache - before.fromCache) / frames;
    state.counters["whole"] = static_cast<double>(after.viewFromCache - before.viewFromCache) / frames;
    state.counters["patched"] = static_cast<double>(after.damageDraws - before.damageDraws) / frames;
    state.counters["redrawn"] = static_cast<double>(after.cacheDraws - before.cacheDraws) / frames;
  }
}

void BM_DrawGameScreen(benchmark::State& state) { DrawFrames(state); }

void BM_DrawLiftInProgress(benchmark::State& state) {
  Game& game = Game::Get();
  if (game.ready()) {
    engine::ui::Tap("Canvas/BtnLifting");
    game.Seconds(0.25);
  }
  DrawFrames(state);
}

// Shows a popup, lets it grow (and the offers' no-thanks button show),
// measures its frame, then takes it away.
template <class Popup>
void DrawPopup(benchmark::State& state) {
  Game& game = Game::Get();
  if (!game.ready()) return DrawFrames(state);
  Popup::INSTANCE()->Show({});
  game.Seconds(3.2);
  DrawFrames(state);
  engine::GameObject::Destroy(Popup::INSTANCE()->gameObject);
  game.Seconds(0.1);
}

void BM_DrawBagOpen(benchmark::State& state) { DrawPopup<PopupBag>(state); }

// The worst case for the bag: a label in its panel changes every frame, so
// its picture is never the one drawn the frame before.
void BM_DrawBagChangingEveryFrame(benchmark::State& state) {
  Game& game = Game::Get();
  if (!game.ready()) return DrawFrames(state);
  PopupBag::INSTANCE()->Show({});
  game.Seconds(3.2);
  engine::Text* label = nullptr;
  for (engine::Text* text : PopupBag::INSTANCE()->gameObject->GetComponentsInChildren<engine::Text>())
    if (!text->text.empty()) label = text;
  if (!label) {
    state.SkipWithError("the bag has no label");
  } else {
    const std::string text = label->text;
    DrawFrames(state, [&](int frame) { label->text = text + (frame % 2 ? "" : " "); });
    label->text = text;
  }
  engine::GameObject::Destroy(PopupBag::INSTANCE()->gameObject);
  game.Seconds(0.1);
}
void BM_DrawUpgradeOpen(benchmark::State& state) { DrawPopup<PopupUpgrade>(state); }
void BM_DrawSettingOpen(benchmark::State& state) { DrawPopup<PopupSetting>(state); }
void BM_DrawX2SpeedOffer(benchmark::State& state) { DrawPopup<PopupX2Speed>(state); }
void BM_DrawAutoClickOffer(benchmark::State& state) { DrawPopup<PopupAutoClick>(state); }

void BM_DrawTestAd(benchmark::State& state) {
  Game& game = Game::Get();
  auto& ads = engine::standins::AdMediation::Instance();
  const std::string unit = Tarvel::TarvelConfig::CONFIG.maxInterstitial;
  if (game.ready() && ads.IsInterstitialReady(unit)) {
    // A player at the window: the ad waits for its close control.
    auto settings = ads.settings();
    settings.autoClose = false;
    ads.Configure(settings);
    ads.ShowInterstitial(unit);
    game.Seconds(1);
  }
  if (!ads.Showing()) {
    state.SkipWithError("no test ad showed");
    return;
  }
  DrawFrames(state);
}

}  // namespace

BENCHMARK(BM_DrawGameScreen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawLiftInProgress)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawBagOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawBagChangingEveryFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawUpgradeOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawSettingOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawX2SpeedOffer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawAutoClickOffer)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrawTestAd)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
