// What is on screen, bottom to top: the canvases in their drawing order, and
// in each the active objects in tree order (a parent before its children,
// children in sibling order, later ones on top). The front-end draws this
// list; the pointer router hits it from the top down, so what is drawn on
// top is what takes the pointer.
//
// The list is made by a walk of the trees and kept until something it
// depends on changes (platform/core/layout_marks.hpp says what marks it).
// The layout pass runs only after a change of the layout itself; the list is
// made again (laying out too, if that is due) when it is next asked for,
// from the one before where it can be: the marked subtrees are walked again
// and the corners of what moved since are computed again (the same numbers
// as a walk of everything, which a few changes still ask for).
// Canvases and grids keep their settings in public fields: those are
// compared with what the previous pass saw, which is cheap (a few of each).
// Each canvas counts the walks that changed its part of the list
// (Canvas::elementsChangeCount).
#pragma once

#include <array>
#include <cstdint>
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

  // A graphic's raycast target (read now: it is a public field), true for a
  // control without a graphic.
  bool catchesPointer() const;
  bool operator==(const UIElement&) const = default;
};

namespace ui {

// The layout pass: every rect keeps its anchored position against its
// parent's current rect, and grid layouts place their children. Skipped
// unless the layout was marked since the last one.
void UpdateLayout();

// Lays out if that is due, then gives the enabled graphics (and graphic-less
// enabled controls) of the active objects under enabled root canvases. The
// list and its pointers are valid until the caller's frame step returns
// (a change and the next layout pass replace it).
const std::vector<UIElement>& CollectElements();

// How many walks laid the trees out, and how many made the element list
// (unchanged frames have neither; a frame in which controls only moved has
// no layout, and its list is made when asked for): for tests and benchmarks.
uint64_t LayoutWalkCount();
uint64_t ListWalkCount();
// How many of the list's walks walked everything; the others walked again
// only the subtrees marked since the list before and moved the corners of
// what moved (platform/core/layout_marks.hpp).
uint64_t WholeListWalkCount();
// What a walk of everything gives now (without laying out), leaving the
// kept list and its record alone: for tests, which compare a patched list
// with it.
std::vector<UIElement> WalkEverything();

// True when `point` lies inside the quad (on its edges counts); a quad with
// no area contains nothing.
bool QuadContains(const std::array<Vector2, 4>& quad, Vector2 point);

}  // namespace ui
}  // namespace engine
