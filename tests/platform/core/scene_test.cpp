/*
 * Checks how scenes are switched. A registered function builds each scene, an async load takes
 * effect when the frame ends, and its operation reports when it is done. Tests that register
 * scenes clear the registry at their end, so no builder is left for a later test.
 */
#include <gtest/gtest.h>

#include "harness.hpp"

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
