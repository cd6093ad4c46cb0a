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
