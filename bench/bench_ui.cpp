// Cost of the screen controls per frame: collecting what to draw (with the
// layout pass) and hit-testing a press, on a screen of 300 controls in
// panels of ten (about what the game screen and an open item bag hold).
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/runtime.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/text.hpp"
#include "platform/ui/ui_elements.hpp"

namespace {

void BuildScreen(int controls) {
  auto* canvas = engine::GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  engine::Transform* panel = nullptr;
  for (int i = 0; i < controls; ++i) {
    if (i % 10 == 0) {
      panel = engine::ui::CreateObject("Panel" + std::to_string(i / 10), canvas->transform)->transform;
      panel->gameObject->GetComponent<engine::RectTransform>()->StretchToParent();
    }
    engine::GameObject* go = engine::ui::CreateObject("Control" + std::to_string(i), panel);
    auto* rect = go->GetComponent<engine::RectTransform>();
    rect->SetSizeDelta({60, 40});
    rect->SetAnchoredPosition({static_cast<float>(i % 10) * 64 - 300, static_cast<float>(i / 10) * 40 - 600});
    go->AddComponent<engine::Image>();
    if (i % 2 == 0) go->AddComponent<engine::Button>();
    else engine::ui::CreateObject("Label", go->transform)->AddComponent<engine::Text>()->text = "<b>12</b>K";
  }
}

void BM_CollectElements(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  BuildScreen(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    engine::layout_marks::Mark();  // a walk each time, as after any change
    benchmark::DoNotOptimize(engine::ui::CollectElements());
  }
}
BENCHMARK(BM_CollectElements)->Arg(300);

// A frame in which nothing on the screen changed: the kept list.
void BM_CollectElementsUnchanged(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  BuildScreen(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::ui::CollectElements());
}
BENCHMARK(BM_CollectElementsUnchanged)->Arg(300);

void BM_HitTest(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  BuildScreen(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(engine::PointerInput::HitTest({100, 100}));
}
BENCHMARK(BM_HitTest)->Arg(300);

// A press after what a played frame changes on the screen: three labels
// risen a little, one control shown or hidden (text effects); the input
// phase's layout pass, then the hit test, which patches the kept list
// instead of walking it again (BM_CollectElements is the walk).
void BM_HitTestAfterEffects(benchmark::State& state) {
  engine::ManualClock clock;
  engine::Runtime rt(clock);
  BuildScreen(static_cast<int>(state.range(0)));
  engine::GameObject* shown = engine::GameObject::Find("Canvas/Panel3/Control31");
  std::vector<engine::Transform*> labels;
  for (const char* path : {"Canvas/Panel5/Control51/Label", "Canvas/Panel5/Control53/Label", "Canvas/Panel9/Control95/Label"})
    labels.push_back(engine::GameObject::Find(path)->transform);
  engine::ui::CollectElements();
  float rise = 0;
  for (auto _ : state) {
    rise += 0.5f;
    for (engine::Transform* label : labels) label->SetLocalPosition({0, rise, 0});
    shown->SetActive(!shown->activeSelf());
    engine::ui::UpdateLayout();
    benchmark::DoNotOptimize(engine::PointerInput::HitTest({100, 100}));
  }
}
BENCHMARK(BM_HitTestAfterEffects)->Arg(300);

}  // namespace

BENCHMARK_MAIN();
