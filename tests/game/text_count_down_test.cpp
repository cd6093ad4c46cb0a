#include "framework/text_count_down.hpp"

#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"

using TarvelCommon::TextCountDown;

namespace {

struct CountDownScene {
  TextCountDown* countDown = nullptr;
  engine::Text* plain = nullptr;
  engine::Text* rich = nullptr;
};

CountDownScene BuildCountDown(testsupport::Harness& h, bool withLabels) {
  CountDownScene s;
  h.Build([&] {
    auto* canvas = engine::GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* holder = engine::ui::CreateObject("CountDown", canvas->transform);
    s.countDown = holder->AddComponent<TextCountDown>();
    if (withLabels) {
      s.plain = engine::ui::CreateObject("Plain", holder->transform)->AddComponent<engine::Text>();
      s.rich = engine::ui::CreateObject("Rich", holder->transform)->AddComponent<engine::Text>();
      s.plain->text = s.rich->text = "-";
      s.countDown->textTarget = s.plain;
      s.countDown->textMeshTarget = s.rich;
    }
    return canvas;
  });
  return s;
}

}  // namespace

TEST(TextCountDown, ShowsTheSecondsLeftFromTheFrameAfterItsStart) {
  testsupport::Harness h(0.25);
  auto s = BuildCountDown(h, true);
  int finished = 0;
  s.countDown->StartCountDown(120, 0, [&] { ++finished; });
  EXPECT_EQ(s.plain->text, "-");  // not written at the start
  h.Frames(1);
  EXPECT_EQ(s.plain->text, "119");
  EXPECT_EQ(s.rich->text, "119");
  h.Seconds(119.5);  // 119.75 s in: within the last second
  EXPECT_EQ(s.plain->text, "0");
  EXPECT_EQ(finished, 0);
  h.Frames(1);  // exactly 120 s: not yet below the target
  EXPECT_EQ(finished, 0);
  h.Frames(1);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(s.plain->text, "0");
  EXPECT_FALSE(s.countDown->IsRunning());
  h.Seconds(5);
  EXPECT_EQ(finished, 1);
}

TEST(TextCountDown, RunsAndFinishesWithoutLabels) {
  testsupport::Harness h(0.1);
  auto s = BuildCountDown(h, false);
  bool finished = false;
  s.countDown->StartCountDown(1, 0, [&] { finished = true; });
  h.Seconds(1.25);
  EXPECT_TRUE(finished);
}

TEST(TextCountDown, AZeroLengthCountDownEndsOnTheFirstFrame) {
  testsupport::Harness h;
  auto s = BuildCountDown(h, true);
  bool finished = false;
  s.countDown->StartCountDown(0, 0, [&] { finished = true; });
  h.Frames(1);
  EXPECT_TRUE(finished);
  EXPECT_EQ(s.plain->text, "0");
}

TEST(TextCountDown, StandsStillWhileHiddenOrAtTimeScaleZero) {
  testsupport::Harness h(0.25);
  auto s = BuildCountDown(h, true);
  s.countDown->StartCountDown(10, 0, nullptr);
  h.Frames(4);
  EXPECT_FLOAT_EQ(s.countDown->CurrentTime(), 9);
  s.countDown->gameObject->SetActive(false);
  h.Seconds(3);
  s.countDown->gameObject->SetActive(true);
  engine::Time::SetTimeScale(0);
  h.Seconds(3);
  engine::Time::SetTimeScale(1);
  EXPECT_FLOAT_EQ(s.countDown->CurrentTime(), 9);
}

TEST(TextCountDown, ACallbackMayStartTheNextCountDown) {
  testsupport::Harness h(0.25);
  auto s = BuildCountDown(h, true);
  int rounds = 0;
  std::function<void()> again = [&] {
    if (++rounds < 3) s.countDown->StartCountDown(1, 0, again);
  };
  s.countDown->StartCountDown(1, 0, again);
  h.Seconds(10);
  EXPECT_EQ(rounds, 3);
}

// Between changes of the whole seconds the labels are left as written; a
// label put in the count-down's hands meanwhile gets the seconds at once.
TEST(TextCountDown, ALabelHandedOverMidSecondIsWrittenOnTheNextFrame) {
  testsupport::Harness h(0.25);
  auto s = BuildCountDown(h, true);
  s.countDown->StartCountDown(10, 0, nullptr);
  h.Frames(1);
  EXPECT_EQ(s.plain->text, "9");
  engine::Text* other = engine::ui::CreateObject("Other", s.countDown->transform)->AddComponent<engine::Text>();
  s.countDown->textTarget = other;
  h.Frames(1);
  EXPECT_EQ(other->text, "9");
  h.Frames(3);  // 8.75 s left
  EXPECT_EQ(other->text, "8");
  EXPECT_EQ(s.rich->text, "8");
}

// A boost may run for years (a remote duration up to 315360000 s). The seconds
// left go down by the frame's time however large they are: a 32-bit float
// count stood still from 2^19 s on at 60 Hz and rounded every frame above a
// few hours.
TEST(TextCountDown, ALongCountDownGoesDownByEveryFrame) {
  struct Case {
    int32_t from;
    double frameSeconds;
    int frames;  // 10.5 s or 60.5 s of them, off the whole seconds
    const char* shown;
  };
  for (const Case c : {Case{86400, 1.0 / 60, 3630, "86339"}, Case{604800, 1.0 / 60, 3630, "604739"},
                       Case{100000000, 0.125, 84, "99999989"}, Case{315360000, 1.0 / 60, 630, "315359989"}}) {
    SCOPED_TRACE(c.from);
    testsupport::Harness h(c.frameSeconds);
    auto s = BuildCountDown(h, true);
    bool finished = false;
    s.countDown->StartCountDown(c.from, 0, [&] { finished = true; });
    h.Frames(c.frames);
    EXPECT_EQ(s.plain->text, c.shown);
    EXPECT_EQ(s.rich->text, c.shown);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(s.countDown->IsRunning());
  }
}
