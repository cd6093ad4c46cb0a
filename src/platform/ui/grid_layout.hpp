// Places the active children of its object in a grid of equal cells, row by
// row from the upper-left corner, in sibling order (the item bag's cells).
// Each child is anchored at the upper-left corner and sized to a cell. The
// layout pass (ui::UpdateLayout) applies it at the start of a changed frame and
// before drawing, when anything it depends on differs from what its last
// placement left (its settings, its rect, the children, their activity,
// pivot, anchors, size and position); Apply does it at once.
#pragma once

#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/ui/component_kinds.hpp"

namespace engine {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class GridLayout : public Behaviour {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kGridLayout;
  using ComponentKindOf = GridLayout;
  GridLayout();  // adds a RectTransform to the object if it has none

  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Padding padding;
  // Cells per row; 0 fits as many as the rect's width holds (at least one).
  int columns = 0;

  void Apply();
  // Apply, unless nothing it reads or writes changed since its last run.
  void ApplyIfChanged();
  int ColumnCount() const;

  void OnEnable() override;
  void OnDisable() override;
  // Marks the layout when an enabled grid's settings (the public fields
  // above) differ from what the previous call saw. The layout pass calls it.
  static void NoteSettingChanges();

 private:
  struct Settings {
    Vector2 cellSize, spacing;
    float padLeft, padRight, padTop, padBottom;
    int columns;
    bool operator==(const Settings&) const = default;
  };
  Settings CurrentSettings() const {
    return {cellSize, spacing, padding.left, padding.right, padding.top, padding.bottom, columns};
  }
  Settings seen_{};

  struct Placed {
    const Transform* child;
    bool active;
    bool hasRect;
    Vector2 pivot, anchorMin, anchorMax, sizeDelta, position;
    bool operator==(const Placed&) const = default;
  };
  struct Inputs {
    Vector2 cellSize, spacing;
    float padLeft, padRight, padTop, padBottom;
    int columns;
    float x, y, width, height;  // the grid's own rect
    bool operator==(const Inputs&) const = default;
  };
  Inputs CurrentInputs() const;
  void CurrentPlacement(std::vector<Placed>& out) const;

  bool placed_ = false;
  Inputs lastInputs_{};
  std::vector<Placed> lastPlacement_;
  std::vector<Placed> scratch_;
};

}  // namespace engine
