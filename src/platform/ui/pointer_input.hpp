// Pointer routing. A front-end (or a test) queues presses and releases at
// screen points; the frame's input phase delivers them:
//   - a press goes to the topmost element under the point that catches the
//     pointer (ui_elements.hpp); its object, or the nearest parent with a
//     handler, gets the pointer-down call;
//   - the release calls pointer-up on the object that got the pointer-down;
//   - it is a click when the press and the release found the same click
//     handler (the nearest object with one above what was hit).
// Inactive objects and disabled components are never hit or called. A
// control that is not interactable still takes the pointer and ignores it.
// Each handler is called through the runtime's guard.
//
// Something that appears under the pointer (a popup) is shielded: for
// ARRIVAL_GUARD_SECONDS of unscaled time from its appearance it takes no
// press (a press meant for what lay there a moment ago, or one that began
// before it appeared, is dropped). A press that began in the
// ARRIVAL_GUARD_SECONDS before the appearance is dropped wherever it is:
// one still held ends with its pointer-up and no click, one still queued is
// not delivered. Something on its way out (a closing popup) is marked
// leaving: it still takes the pointer (a second tap on a close control must
// not land on what lies beneath), but a key's look at the screen goes
// through it (HitTestPastLeaving). Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace engine {

class GameObject;

class PointerInput {
 public:
  // Queued for the next input phase.
  static void Press(Vector2 screenPoint, int pointerId = 0);
  static void Release(Vector2 screenPoint, int pointerId = 0);
  // A press and a release at the point, reporting in the log when they do
  // not reach `intended` (something lies over it).
  static void Tap(Vector2 screenPoint, GameObject* intended);

  // Delivers the queued events now (the input phase calls this).
  static void Dispatch();

  // The object of the topmost element under a screen point that catches
  // the pointer, or null.
  static GameObject* HitTest(Vector2 screenPoint);
  // The same, looking through whatever is marked leaving.
  static GameObject* HitTestPastLeaving(Vector2 screenPoint);

  // Pointer-down, pointer-up and click straight to `target` (and the handlers
  // above it), without hit-testing.
  static void SendClick(GameObject* target);
  // What a key bound to `control` does: a click straight to it when nothing
  // lies over its centre but something marked leaving (a closing popup), so
  // a key does not act through an open popup and one pressed as a popup
  // closes is not lost. No arrival shield stops it: a key is meant for what
  // is on screen now. False (nothing sent) when it is covered or inactive.
  static bool PressControl(GameObject* control);

  // Adds the layout pass and this router to the current runtime's input
  // phase once; the canvas does it when it is created. The hook goes with
  // that runtime, and a runtime made after it gets its own.
  static void EnsureInstalled();

  static constexpr double ARRIVAL_GUARD_SECONDS = 0.25;
  // `root` and everything under it take no press queued before
  // ARRIVAL_GUARD_SECONDS from now have passed, and every press that began
  // in the ARRIVAL_GUARD_SECONDS before now is dropped. Ends a leaving mark
  // on `root` (a popup shown again while it closed).
  static void ShieldArrival(GameObject* root);
  // Something outside the scene covers the screen from now (a full-screen
  // ad): every press held down or queued that began at or after
  // `sinceUnscaled` is dropped, `what` naming the cover in the log.
  static void DropPressesSince(double sinceUnscaled, const std::string& what);
  // `root` is closing: HitTestPastLeaving looks through it until it is
  // destroyed or shielded again.
  static void NoteLeaving(GameObject* root);
  // Whether `object` is, or lies under, something marked leaving.
  static bool IsLeaving(const GameObject* object);

  static size_t pendingCount();
  // Forgets queued events and pointers held down.
  static void Clear();
};

}  // namespace engine
