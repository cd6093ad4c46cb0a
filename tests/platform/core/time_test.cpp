#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <utility>

#include "harness.hpp"

using namespace engine;

namespace {

struct Waiter : Behaviour {
  std::vector<std::string>* log = nullptr;
  Routine Scaled(float s) {
    co_await WaitForSeconds{s};
    log->push_back("scaled");
  }
  Routine Real(float s) {
    co_await WaitForSecondsRealtime{s};
    log->push_back("real");
  }
  Routine Ticker() {
    while (true) {
      log->push_back("tick");
      co_await NextFrame{};
    }
  }
  Routine Named(std::string name, float s, bool real) {
    if (real) co_await WaitForSecondsRealtime{s};
    else co_await WaitForSeconds{s};
    log->push_back(name);
  }
  Routine Fails() {
    co_await NextFrame{};
    throw std::runtime_error("routine step failed");
  }
};

class Routines : public ::testing::Test {
 protected:
  Waiter* Make() {
    auto* w = GameObject::Create("w")->AddComponent<Waiter>();
    w->log = &log;
    return w;
  }
  std::vector<std::string> log;
  testsupport::Harness h{0.1};
};

}  // namespace

TEST_F(Routines, ScaledWaitStandsStillAtTimeScaleZeroWhileRealTimeWaitGoesOn) {
  auto* w = Make();
  w->StartCoroutine(w->Scaled(0.5f));
  w->StartCoroutine(w->Real(0.5f));
  Time::SetTimeScale(0);
  h.Seconds(1.0);
  EXPECT_EQ(log, (std::vector<std::string>{"real"}));
  EXPECT_EQ(Time::time(), 0.f);
  EXPECT_GT(Time::frameCount(), 0);
  Time::SetTimeScale(1);
  h.Seconds(0.6);
  EXPECT_EQ(log, (std::vector<std::string>{"real", "scaled"}));
}

TEST_F(Routines, ScaledWaitResumesOnTheFirstFrameAtOrPastItsTime) {
  auto* w = Make();
  w->StartCoroutine(w->Scaled(0.3f));
  h.Frames(2);
  EXPECT_TRUE(log.empty());
  h.Frames(1);  // time reaches 0.3
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(Routines, BodyRunsAtOnceAndStopsByHandleOrWithItsOwner) {
  auto* w = Make();
  RoutineHandle handle = w->StartCoroutine(w->Ticker());
  EXPECT_EQ(log.size(), 1u);  // ran up to the first wait
  h.Frames(2);
  EXPECT_EQ(log.size(), 3u);
  w->StopCoroutine(handle);
  EXPECT_FALSE(handle.IsRunning());
  h.Frames(2);
  EXPECT_EQ(log.size(), 3u);

  w->StartCoroutine(w->Ticker());
  w->gameObject->SetActive(false);
  w->gameObject->SetActive(true);  // reactivation does not restart it
  h.Frames(2);
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(Routines, StartingOnAnInactiveObjectLogsAnErrorAndStartsNothing) {
  auto* w = Make();
  w->gameObject->SetActive(false);
  RoutineHandle handle = w->StartCoroutine(w->Ticker());
  EXPECT_FALSE(handle);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(h.log().ContainsError("is inactive"));
}

TEST_F(Routines, ExceptionInAStepIsLoggedAndEndsOnlyThatRoutine) {
  auto* w = Make();
  w->StartCoroutine(w->Fails());
  w->StartCoroutine(w->Ticker());
  h.Frames(2);
  EXPECT_TRUE(h.log().ContainsError("routine step failed"));
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(Routines, DueRoutinesResumeInStartOrderWhateverTheirWakeUpTimes) {
  auto* w = Make();
  w->StartCoroutine(w->Named("a", 0.09f, false));
  w->StartCoroutine(w->Named("b", 0.05f, true));
  w->StartCoroutine(w->Named("c", 0.01f, false));
  w->StartCoroutine(w->Named("d", 0.3f, false));
  h.Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
}

// Destroy marks at once and frees at the end of the frame: a routine whose
// owner was marked earlier in the frame does not resume, even when due.
TEST_F(Routines, StoppedOrDoomedRoutinesNeverResume) {
  struct Doomer : Behaviour {
    GameObject* victim = nullptr;  // freed at the end of the frame it is destroyed in
    void Update() override {
      if (victim) GameObject::Destroy(std::exchange(victim, nullptr));
    }
  };
  auto* stopped = Make();
  RoutineHandle handle = stopped->StartCoroutine(stopped->Named("stopped", 0.05f, false));
  auto* doomed = Make();
  RoutineHandle doomedHandle = doomed->StartCoroutine(doomed->Named("doomed", 0.05f, false));
  RoutineHandle later = doomed->StartCoroutine(doomed->Named("later", 5.0f, true));
  stopped->StopCoroutine(handle);
  GameObject::Create("doomer")->AddComponent<Doomer>()->victim = doomed->gameObject;
  h.Frames(3);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(handle.IsRunning());
  EXPECT_FALSE(doomedHandle.IsRunning());
  EXPECT_FALSE(later.IsRunning());
}

TEST(FrameTime, DeltaIsCappedAtAThirdOfASecondAndScaled) {
  testsupport::Harness h(1.0);
  h.Frames(1);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 3.0f);
  Time::SetTimeScale(0.5f);
  h.SetFrameSeconds(0.1);
  h.Frames(1);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.05f);
}

TEST(FrameTime, LongRunsDoNotDrift) {
  testsupport::Harness h(1.0 / 60.0);
  h.Frames(60 * 600);  // ten minutes
  EXPECT_NEAR(Time::timeAsDouble(), 600.0, 1e-5);
}

TEST(FrameTime, FrameLengthsOutsideAMicrosecondToAnHourAreKeptInsideAndAQuitEndsLongRuns) {
  struct Case {
    double asked;
    double kept;
  };
  for (const Case c : {Case{1e16, 3600}, Case{1e9, 3600}, Case{0, 1e-6}, Case{-1, 1e-6},
                       Case{std::numeric_limits<double>::quiet_NaN(), 1e-6}, Case{0.02, 0.02}}) {
    testsupport::Harness h(c.asked);
    h.Frames(3);
    EXPECT_NEAR(Time::unscaledTimeAsDouble(), 3 * c.kept, 1e-6 * c.kept) << c.asked;
  }
  // A quit request ends a run of any length at the next frame.
  testsupport::Harness h(1.0 / 60.0);
  engine::Application::Quit();
  h.Seconds(1e12);
  EXPECT_EQ(Time::frameCount(), 0);
}

// The fast run's wall clock: it follows the unscaled time at every frame and
// another thread reads it while the main loop moves it.
TEST(FrameTime, AWallClockMovedWithTheFramesFollowsTheUnscaledTimeOnEveryThread) {
  testsupport::Harness h(0.25);
  Time::SetTimeScale(0);  // wall time follows real time, not scaled time
  h.runtime().MoveWallClockWithFrames(1'000'000);
  EXPECT_EQ(WallClock::NowMillis(), 1'000'000);
  std::atomic<bool> done{false};
  std::atomic<int64_t> lastSeen{0};
  std::thread reader([&] {
    do lastSeen = WallClock::NowMillis();
    while (!done.load());
  });
  h.Frames(8);
  done = true;
  reader.join();
  EXPECT_EQ(WallClock::NowMillis(), 1'002'000);
  WallClock::Reset();
  EXPECT_GE(lastSeen.load(), 1'000'000);
  EXPECT_LE(lastSeen.load(), 1'002'000);
}

TEST(Tweens, ScaleTweenEndsAtItsTargetAndRunsItsCompletionOnce) {
  testsupport::Harness h(0.1);
  auto* go = GameObject::Create("body");
  go->transform->SetLocalScale({0, 0, 0});
  int completed = 0;
  Tweens::Scale(go->transform, {1, 1, 1}, 0.3f).OnComplete([&] { ++completed; });
  h.Frames(1);
  float mid = go->transform->localScale().x;
  EXPECT_GT(mid, 0.f);
  EXPECT_LT(mid, 1.f);
  EXPECT_GT(mid, 1.f / 3.f);  // out-quad runs ahead of linear
  h.Frames(3);
  EXPECT_EQ(go->transform->localScale(), Vector3(1, 1, 1));
  EXPECT_EQ(completed, 1);
}

TEST(Tweens, KillStopsWhereItIsWithoutCompletion) {
  testsupport::Harness h(0.1);
  auto* go = GameObject::Create("body");
  int completed = 0;
  auto t = Tweens::Scale(go->transform, {0, 0, 0}, 1.0f).OnComplete([&] { ++completed; });
  h.Frames(2);
  Vector3 at = go->transform->localScale();
  t.Kill();
  h.Frames(20);
  EXPECT_EQ(go->transform->localScale(), at);
  EXPECT_EQ(completed, 0);
  EXPECT_FALSE(t.IsActive());
}

TEST(Tweens, TimeScaleZeroFreezesScaledTweensButNotUnscaledOnes) {
  testsupport::Harness h(0.1);
  int scaled = 0, unscaled = 0;
  Tweens::DelayedCall(0.3f, [&] { ++scaled; });
  Tweens::DelayedCall(0.3f, [&] { ++unscaled; }, true);
  Time::SetTimeScale(0);
  h.Frames(10);
  EXPECT_EQ(scaled, 0);
  EXPECT_EQ(unscaled, 1);
}

TEST(Tweens, DestroyedTargetEndsSilentlyAndAThrowingCompletionIsLogged) {
  testsupport::Harness h(0.1);
  auto* a = GameObject::Create("a");
  auto* b = GameObject::Create("b");
  int completed = 0;
  Tweens::Scale(a->transform, {2, 2, 2}, 0.2f).OnComplete([&] { ++completed; });
  Tweens::Scale(b->transform, {2, 2, 2}, 0.2f).OnComplete([] { throw std::runtime_error("completion failed"); });
  GameObject::Destroy(a);
  h.Frames(5);
  EXPECT_EQ(completed, 0);
  EXPECT_TRUE(h.log().ContainsError("completion failed"));
  EXPECT_EQ(b->transform->localScale(), Vector3(2, 2, 2));
}

namespace {

// Moves a transform in its object's Update or LateUpdate, once per frame.
struct Mover : Behaviour {
  Transform* moved = nullptr;
  Transform* newParent = nullptr;  // reparents `moved` there instead, once
  bool late = false;
  void Act() {
    if (newParent) {
      moved->SetParent(newParent, false);
      newParent = nullptr;
    } else {
      moved->SetLocalPosition(moved->localPosition() + Vector3{0.5f, -0.25f, 0});
      moved->SetLocalEulerAngles(moved->localEulerAngles() + Vector3{0, 0, 7});
    }
  }
  void Update() override {
    if (!late) Act();
  }
  void LateUpdate() override {
    if (late) Act();
  }
};

enum class TweenKind { Scale, Move, LocalMove };

struct CurveCase {
  const char* what;
  TweenKind kind;
  Ease ease;
};

}  // namespace

// Each step sets Lerp(from, to, eased progress) exactly, and the last one
// Lerp(from, to, 1); a world move goes through the parent's placement. With
// frames of 1/8 s the progress is k/8 with no rounding.
TEST(Tweens, TransformTweensSetTheirEasedCurveAtEachStepAndItsEndLast) {
  const CurveCase cases[] = {
      {"ScaleOutQuad", TweenKind::Scale, Ease::OutQuad},    {"ScaleOutBack", TweenKind::Scale, Ease::OutBack},
      {"MoveInOutQuad", TweenKind::Move, Ease::InOutQuad},  {"MoveOutCubic", TweenKind::Move, Ease::OutCubic},
      {"LocalMoveLinear", TweenKind::LocalMove, Ease::Linear}, {"LocalMoveInBack", TweenKind::LocalMove, Ease::InBack},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::Harness h(0.125);
    auto* parent = GameObject::Create("parent");
    parent->transform->SetLocalPosition({3, -1, 2});
    parent->transform->SetLocalEulerAngles({10, 20, 30});
    parent->transform->SetLocalScale({1.5f, 0.75f, 2});
    Transform* t = GameObject::Create("child", parent->transform)->transform;
    t->SetLocalPosition({0.3f, 0.7f, -0.1f});
    t->SetLocalScale({0.9f, 1.1f, 0.7f});
    const Vector3 to{1.7f, -2.3f, 0.4f};
    Vector3 from;
    TweenHandle handle;
    switch (c.kind) {
      case TweenKind::Scale: from = t->localScale(); handle = Tweens::Scale(t, to, 1.0f); break;
      case TweenKind::Move: from = t->position(); handle = Tweens::Move(t, to, 1.0f); break;
      case TweenKind::LocalMove: from = t->localPosition(); handle = Tweens::LocalMove(t, to, 1.0f); break;
    }
    handle.SetEase(c.ease);
    for (int k = 1; k <= 8; ++k) {
      h.Frames(1);
      const Vector3 at = Vector3::Lerp(from, to, k == 8 ? 1.0f : Evaluate(c.ease, static_cast<float>(k) / 8));
      switch (c.kind) {
        case TweenKind::Scale: EXPECT_EQ(t->localScale(), at) << k; break;
        case TweenKind::Move: EXPECT_EQ(t->localPosition(), parent->transform->worldToLocalMatrix().MultiplyPoint3x4(at)) << k; break;
        case TweenKind::LocalMove: EXPECT_EQ(t->localPosition(), at) << k; break;
      }
    }
    EXPECT_FALSE(handle.IsActive());
  }
}

// A world move takes its parent's placement as it is at the step: moved
// before the tween phase (Update, an earlier tween), after it (LateUpdate, a
// later tween), through the grandparent, or another parent altogether.
TEST(Tweens, AWorldMoveUsesItsParentsPlacementAtEachStep) {
  enum class By { Update, LateUpdate, GrandparentUpdate, Reparent, EarlierTween, LaterTween, EarlierScale };
  const std::pair<const char*, By> cases[] = {
      {"Update", By::Update},           {"LateUpdate", By::LateUpdate},     {"GrandparentUpdate", By::GrandparentUpdate},
      {"Reparent", By::Reparent},       {"EarlierTween", By::EarlierTween}, {"LaterTween", By::LaterTween},
      {"EarlierScale", By::EarlierScale},
  };
  for (const auto& [what, by] : cases) {
    SCOPED_TRACE(what);
    testsupport::Harness h(0.1);
    auto* grand = GameObject::Create("grand");
    grand->transform->SetLocalEulerAngles({0, 0, 15});
    auto* parent = GameObject::Create("parent", grand->transform);
    parent->transform->SetLocalPosition({1, 2, 0});
    parent->transform->SetLocalScale({2, 2, 2});
    auto* other = GameObject::Create("other");
    other->transform->SetLocalPosition({-4, 1, 1});
    other->transform->SetLocalEulerAngles({5, 0, -40});
    Transform* t = GameObject::Create("child", parent->transform)->transform;
    t->SetLocalPosition({0.5f, 0.5f, 0});
    if (by == By::Update || by == By::LateUpdate || by == By::GrandparentUpdate || by == By::Reparent) {
      auto* mover = GameObject::Create("mover")->AddComponent<Mover>();
      mover->moved = by == By::GrandparentUpdate ? grand->transform : parent->transform;
      mover->late = by == By::LateUpdate;
      if (by == By::Reparent) mover->moved = t, mover->newParent = other->transform;
    }
    if (by == By::EarlierTween) Tweens::LocalMove(parent->transform, {-3, 5, 1}, 1.0f);
    if (by == By::EarlierScale) Tweens::Scale(parent->transform, {0.5f, 3, 1}, 1.0f);
    const Vector3 from = t->position(), to{6, -2, 1};
    Tweens::Move(t, to, 1.0f).SetEase(Ease::Linear);
    if (by == By::LaterTween) Tweens::LocalMove(parent->transform, {-3, 5, 1}, 1.0f);
    for (int k = 1; k <= 5; ++k) {
      // The placement the step sees: before this frame's change when the
      // change comes after the tween's step.
      const bool changeAfterStep = by == By::LateUpdate || by == By::LaterTween;
      const Matrix4x4 before = t->parent()->worldToLocalMatrix();
      h.Frames(1);
      const Matrix4x4 seen = changeAfterStep ? before : t->parent()->worldToLocalMatrix();
      const Vector3 at = Vector3::Lerp(from, to, static_cast<float>(static_cast<double>(k) * 0.1));
      EXPECT_EQ(t->localPosition(), seen.MultiplyPoint3x4(at)) << k;
      if (!changeAfterStep) {
        EXPECT_NEAR(t->position().x, at.x, 1e-4f) << k;
        EXPECT_NEAR(t->position().y, at.y, 1e-4f) << k;
        EXPECT_NEAR(t->position().z, at.z, 1e-4f) << k;
      }
    }
    if (by == By::Reparent) {
      EXPECT_EQ(t->parent(), other->transform);
    }
  }
}

// Within one tween phase: steps and completions in creation order; a tween
// made by a completion step first advances next frame; a kill by target in a
// completion step stops a later tween before its step (with its completion
// when asked, once); a target marked for destruction by a completion step is
// still there for this frame's step and ends silently in the next; a step
// that throws ends its own tween only.
TEST(Tweens, OneTweenPhaseInCreationOrderWithKillsDestructionsAndNewTweensOnTheWay) {
  testsupport::Harness h(0.125);
  std::vector<std::string> log;
  auto* killed = GameObject::Create("killed");
  auto* killedDone = GameObject::Create("killedDone");
  auto* doomed = GameObject::Create("doomed");
  Tweens::Value(nullptr, 1.0f, [&](float) { log.push_back("first"); });
  Tweens::DelayedCall(0.05f, [&] {
    log.push_back("trigger");
    EXPECT_EQ(Tweens::Kill(killed->transform), 1);
    EXPECT_EQ(Tweens::Kill(killedDone->transform, true), 1);
    GameObject::Destroy(doomed);
    Tweens::Value(nullptr, 1.0f, [&](float) { log.push_back("made"); });
  });
  Tweens::LocalMove(killed->transform, {9, 9, 9}, 1.0f).OnComplete([&] { log.push_back("killed.done"); });
  Tweens::Scale(killedDone->transform, {3, 3, 3}, 1.0f).OnComplete([&] { log.push_back("killedDone.done"); });
  Tweens::Scale(doomed->transform, {3, 3, 3}, 1.0f).OnComplete([&] { log.push_back("doomed.done"); });
  int throwingSteps = 0;
  Tweens::Value(nullptr, 1.0f, [&](float) {
    ++throwingSteps;
    throw std::runtime_error("step failed");
  });
  Ref<Transform> doomedRef(doomed->transform);
  float doomedScaleSeen = 0;  // by the last tween, after the doomed one's step
  Tweens::Value(nullptr, 1.0f, [&](float) {
    log.push_back("last");
    if (Transform* d = doomedRef.Get()) doomedScaleSeen = d->localScale().x;
  });

  h.Frames(1);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "trigger", "killedDone.done", "last"}));
  EXPECT_EQ(killed->transform->localPosition(), Vector3(0, 0, 0));
  EXPECT_EQ(killedDone->transform->localScale(), Vector3(3, 3, 3));
  EXPECT_GT(doomedScaleSeen, 1.0f);  // stepped: still there until the frame ended
  EXPECT_FALSE(doomedRef);
  EXPECT_EQ(throwingSteps, 1);
  EXPECT_TRUE(h.log().ContainsError("step failed"));

  log.clear();
  h.Frames(12);  // everything left runs out: eight steps of 1/8 s each
  EXPECT_EQ(std::count(log.begin(), log.end(), "first"), 7);
  EXPECT_EQ(std::count(log.begin(), log.end(), "last"), 7);
  EXPECT_EQ(std::count(log.begin(), log.end(), "made"), 8);
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(log.begin(), log.begin() + 3)), (std::vector<std::string>{"first", "last", "made"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "doomed.done"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "killed.done"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "killedDone.done"), 0);
  EXPECT_EQ(throwingSteps, 1);
  EXPECT_EQ(h.runtime().tweens().ActiveCount(), 0u);
}
