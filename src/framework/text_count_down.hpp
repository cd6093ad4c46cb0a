// A count-down in whole seconds shown in up to two labels, with a callback
// when it reaches its target. It runs on game time and only while its object
// is active (hidden objects get no frame calls), so a caller shows the
// object before starting it and hides it once it has finished.
//
//   countDown->StartCountDown(120, 0, [] { /* boost over */ });
//
// The labels are first written on the frame after the start: a count-down
// from 120 shows 119 on its first frame, 0 during its last second, calls its
// callback after 120 seconds and leaves 0 in the labels. After that a frame
// writes them only when the whole seconds shown change (or the labels do).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/ui/text.hpp"

namespace TarvelCommon {

class TextCountDown : public engine::Behaviour {
 public:
  // Either may be left empty; a count-down with no label still runs and
  // calls its callback.
  engine::Ref<engine::Text> textTarget;
  engine::Ref<engine::Text> textMeshTarget;

  // Restarts the count-down from `from` towards `to`; `actionFinish` may be
  // empty.
  void StartCountDown(int32_t from, int32_t to, std::function<void()> actionFinish);
  void Update() override;
  // Writes the whole seconds left (truncated toward zero) into the labels.
  void Display();

  bool IsRunning() const { return running; }
  float CurrentTime() const { return time; }

 private:
  // The end, once per start: kept out of the per-frame step, which then
  // needs no room for calling the callback.
  [[gnu::cold]] void Finish();
  // Whether the labels show `time` already, as the last write left them.
  bool Shown(int32_t seconds) const;

  std::function<void()> actionFinish;
  // The seconds left are counted in a double, since a boost may be set to run
  // for years: in a 32-bit float a 60 Hz frame's time is rounded to the
  // float's step, so a count-down from a day (86400) ran 6 % slow, one above
  // 2^18 s nearly twice as fast, and one above 2^19 s stood still. `time` is
  // its 32-bit reading.
  double left = 0;
  float time = 0;
  float to = 0;
  bool running = false;
  bool written = false;  // since the start
  int32_t writtenSeconds = 0;
  engine::Ref<engine::Text> writtenTarget, writtenMeshTarget;
};

}  // namespace TarvelCommon
