// What is on screen, bottom to top: the canvases in their drawing order, and
// in each the active objects in tree order (a parent before its children,
// children in sibling order, later ones on top). The front-end draws this
// list; the pointer router hits it from the top down, so what is drawn on
// top is what takes the pointer.
#pragma once

#include <array>
#include <vector>

#include "platform/core/math.hpp"

namespace engine {

class Canvas;
class GameObject;
class Graphic;

struct UIElement {
  GameObject* object = nullptr;
  Canvas* canvas = nullptr;            // the root canvas it is drawn on
  Graphic* graphic = nullptr;          // null: a control without a graphic (hit area only)
  std::array<Vector2, 4> screenCorners{};  // lower-left, upper-left, upper-right, lower-right
  bool catchesPointer = false;
};

namespace ui {

// The layout pass: every rect keeps its anchored position against its
// parent's current rect, and grid layouts place their children.
void UpdateLayout();

// Runs the layout pass, then lists the enabled graphics (and graphic-less
// enabled controls) of the active objects under enabled root canvases. The
// pointers are valid until the caller's frame step returns.
std::vector<UIElement> CollectElements();

// True when `point` lies inside the quad (on its edges counts); a quad with
// no area contains nothing.
bool QuadContains(const std::array<Vector2, 4>& quad, Vector2 point);

}  // namespace ui
}  // namespace engine
