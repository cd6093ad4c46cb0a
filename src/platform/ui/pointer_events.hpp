// What the pointer router hands to controls. A component receives an event
// by deriving from the handler of that kind as well as from Behaviour; the
// router looks for handlers on the object under the pointer, then on its
// parents, and calls every active and enabled handler of the first object
// that has one.
#pragma once

#include "platform/core/math.hpp"

namespace engine {

class GameObject;

struct PointerEventData {
  int pointerId = 0;
  Vector2 position;       // screen pixels, origin lower-left
  Vector2 pressPosition;  // where this pointer went down
  // The object that was hit (valid for the duration of the call).
  GameObject* hit = nullptr;
};

// A pointer went down on the control, before it is released or counted as
// a click.
class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& event) = 0;
};

// The pointer that went down on this control was released (anywhere).
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& event) = 0;
};

// A press and a release both on this control.
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& event) = 0;
};

}  // namespace engine
