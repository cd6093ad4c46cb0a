#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"
#include "platform/core/tween.hpp"

using namespace engine;

namespace {
struct Marker : Behaviour {
  // Static, so the count outlives the components it counts. The test sets it to zero before the
  // load, so only the switch is measured.
  static inline int destroyed = 0;
  void OnDestroy() override { ++destroyed; }
};
}  // namespace

TEST(Scenes, AsyncLoadSwitchesAtTheEndOfTheFrameAndKeepsSurvivingRoots) {
  testsupport::Harness h;
  SceneManagement::Register("One", [] {
    GameObject::Create("OneRoot")->AddComponent<Marker>();
    auto* keep = GameObject::Create("Keeper");
    GameObject::DontDestroyOnLoad(keep);
    auto* parent = GameObject::Create("Parent");
    auto* child = GameObject::Create("ChildKept", parent->transform);
    GameObject::DontDestroyOnLoad(child);  // only roots survive
  });
  SceneManagement::Register("Two", [] { GameObject::Create("TwoRoot"); });
  h.runtime().LoadSceneImmediately("One");
  EXPECT_NE(GameObject::Find("OneRoot"), nullptr);

  Marker::destroyed = 0;
  auto op = SceneManagement::LoadSceneAsync("Two");
  EXPECT_FALSE(op->isDone());
  EXPECT_NE(GameObject::Find("OneRoot"), nullptr);
  h.Frames(1);
  EXPECT_TRUE(op->isDone());
  EXPECT_FLOAT_EQ(op->progress(), 1.f);
  EXPECT_EQ(SceneManagement::GetActiveScene()->name(), "Two");
  EXPECT_EQ(GameObject::Find("OneRoot"), nullptr);
  EXPECT_EQ(Marker::destroyed, 1);
  EXPECT_NE(GameObject::Find("Keeper"), nullptr);
  EXPECT_EQ(GameObject::Find("ChildKept"), nullptr);
  EXPECT_NE(GameObject::Find("TwoRoot"), nullptr);
  SceneManagement::ClearRegistry();
}

TEST(Scenes, UnknownSceneIsAnErrorAndNeverCompletes) {
  testsupport::Harness h;
  auto op = SceneManagement::LoadSceneAsync("Nowhere");
  h.Frames(2);
  // The operation stays unfinished after the error, so a caller that waits on isDone alone would
  // wait for ever.
  EXPECT_FALSE(op->isDone());
  EXPECT_TRUE(h.log().ContainsError("Nowhere"));
}

TEST(Scenes, LoadCanBePolledOnFixedSteps) {
  testsupport::Harness h(1.0 / 60.0);
  SceneManagement::Register("Next", [] {});
  struct Poller : Behaviour {
    int checks = 0;
    bool done = false;
    Routine Load() {
      auto op = SceneManagement::LoadSceneAsync("Next");
      while (!(op->isDone() && op->progress() >= 1)) {
        ++checks;
        co_await WaitForFixedUpdate{};
      }
      done = true;
    }
  };
  auto* keeper = GameObject::Create("keeper");
  // The coroutine belongs to a component on this object, which must survive the load for done to
  // be set and read.
  GameObject::DontDestroyOnLoad(keeper);
  auto* p = keeper->AddComponent<Poller>();
  p->StartCoroutine(p->Load());
  // StartCoroutine runs the body up to its first co_await, so one check is counted before any
  // frame.
  EXPECT_EQ(p->checks, 1);
  h.Frames(5);
  EXPECT_TRUE(p->done);
  SceneManagement::ClearRegistry();
}

namespace {

// Asks for a scene to be loaded at once from its Update, and counts the
// passes it sees afterwards in the same frame.
struct LoadsFromUpdate : Behaviour {
  static inline int lateUpdates = 0;
  bool asked = false;
  void Update() override {
    if (asked) return;
    asked = true;
    Runtime::Current()->LoadSceneImmediately("Two");
  }
  void LateUpdate() override { ++lateUpdates; }
};

// Many components after the loader: a load that compacted the lists under
// the pass would skip or repeat some of them.
struct CountsUpdates : Behaviour {
  static inline int updates = 0;
  void Update() override { ++updates; }
};

}  // namespace

// Asked for from inside a frame (an Update, a tween's completion), a scene
// loads at the frame's end: the frame's passes run over the old scene to
// the end, and the next frame has the new one.
TEST(Scenes, ALoadAskedForDuringAFrameHappensAtTheFramesEnd) {
  testsupport::Harness h;
  SceneManagement::Register("One", [] {
    GameObject::Create("Loader")->AddComponent<LoadsFromUpdate>();
    for (int i = 0; i < 50; ++i) GameObject::Create("Counter")->AddComponent<CountsUpdates>();
  });
  SceneManagement::Register("Two", [] { GameObject::Create("TwoRoot"); });
  for (const char* from : {"Update", "a tween's completion"}) {
    h.runtime().LoadSceneImmediately("One");
    LoadsFromUpdate::lateUpdates = 0;
    CountsUpdates::updates = 0;
    if (std::string(from) != "Update") {
      GameObject::Find("Loader")->GetComponent<LoadsFromUpdate>()->asked = true;
      Tweens::DelayedCall(0.01f, [] { Runtime::Current()->LoadSceneImmediately("Two"); });
    }
    h.Frames(1);
    EXPECT_EQ(CountsUpdates::updates, 50) << from << ": every Update once";
    EXPECT_GE(LoadsFromUpdate::lateUpdates, 1) << from << ": the old scene's late pass still ran";
    EXPECT_EQ(GameObject::Find("Loader"), nullptr) << from;
    EXPECT_NE(GameObject::Find("TwoRoot"), nullptr) << from;
    EXPECT_TRUE(h.log().Contains("it loads at the frame's end")) << from;
  }
  SceneManagement::ClearRegistry();
}

// A phase hook that removes itself during its own pass is not called again;
// the others still run, and one connected meanwhile runs from the next frame.
TEST(Scenes, APhaseHookRemovedDuringItsOwnPassRunsNoMore) {
  testsupport::Harness h;
  std::vector<std::string> calls;
  Connection added;
  Connection self = h.runtime().ConnectPhaseHook(Phase::Render, [&] {
    calls.push_back("self");
    self.Disconnect();
    added = h.runtime().ConnectPhaseHook(Phase::Render, [&] { calls.push_back("added"); });
  });
  Connection other = h.runtime().ConnectPhaseHook(Phase::Render, [&] { calls.push_back("other"); });
  h.Frames(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other", "added"}));
  other.Disconnect();
  added.Disconnect();
  h.Frames(1);
  EXPECT_EQ(calls.size(), 4u);
}
