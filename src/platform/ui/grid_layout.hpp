// Places the active children of its object in a grid of equal cells, row by
// row from the upper-left corner, in sibling order (the item bag's cells).
// Each child is anchored at the upper-left corner and sized to a cell. The
// layout pass (ui::UpdateLayout) applies it at the start of every frame and
// before drawing; Apply does it at once.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

namespace engine {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class GridLayout : public Behaviour {
 public:
  GridLayout();  // adds a RectTransform to the object if it has none

  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Padding padding;
  // Cells per row; 0 fits as many as the rect's width holds (at least one).
  int columns = 0;

  void Apply();
  int ColumnCount() const;
};

}  // namespace engine
