/*
 * Places active children in rows from the top left corner, all at one cell size. ApplyIfChanged
 * compares the grid's inputs and its children's placement with what the last Apply recorded, and
 * calls Apply only on a difference. Separately, enabled grids are listed so that
 * NoteSettingChanges can mark the layout when a public setting was edited.
 */
#include "platform/ui/grid_layout.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/layout_marks.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine {

GridLayout::GridLayout() {
  AddComponentKind(kComponentKind);
  RectTransform::Of(gameObject);
}

namespace {
// Grids from their OnEnable to their OnDisable.
std::vector<GridLayout*>& EnabledGrids() {
  static std::vector<GridLayout*> list;
  return list;
}
}  // namespace

void GridLayout::OnEnable() {
  seen_ = CurrentSettings();
  EnabledGrids().push_back(this);
  transform->MarkLayout();
}

void GridLayout::OnDisable() {
  std::erase(EnabledGrids(), this);
  transform->MarkLayout();
}

void GridLayout::NoteSettingChanges() {
  for (GridLayout* grid : EnabledGrids()) {
    Settings now = grid->CurrentSettings();
    if (now == grid->seen_) continue;
    grid->seen_ = now;
    grid->transform->MarkLayout();
  }
}

// A fixed count wins; otherwise as many columns as fit, at least one. One spacing is added to the
// width because n cells have n - 1 gaps: width 720, side paddings 10, cells 100 and spacing 10
// give 710 / 110, so 6 columns.
int GridLayout::ColumnCount() const {
  if (columns > 0) return columns;
  auto* own = gameObject->GetComponent<RectTransform>();
  float width = own ? own->rect().width : 0;
  float step = cellSize.x + spacing.x;
  if (step <= 0) return 1;
  float fit = std::floor((width - padding.left - padding.right + spacing.x) / step);
  return std::max(1, static_cast<int>(fit));
}

GridLayout::Inputs GridLayout::CurrentInputs() const {
  auto* own = gameObject->GetComponent<RectTransform>();
  Rect r = own ? own->rect() : Rect{};
  return {cellSize, spacing, padding.left, padding.right, padding.top, padding.bottom, columns,
          r.x, r.y, r.width, r.height};
}

void GridLayout::CurrentPlacement(std::vector<Placed>& out) const {
  out.clear();
  for (Transform* child : transform->children()) {
    auto* r = child->gameObject->GetComponent<RectTransform>();
    // Inactive children and those without a RectTransform are recorded too, so hiding, adding or
    // reordering a child shows up as a difference.
    Placed p{child, child->gameObject->activeSelf(), r != nullptr, {}, {}, {}, {}, child->localPosition().xy()};
    if (r) {
      p.pivot = r->pivot();
      p.anchorMin = r->anchorMin();
      p.anchorMax = r->anchorMax();
      p.sizeDelta = r->sizeDelta();
    }
    out.push_back(p);
  }
}

void GridLayout::ApplyIfChanged() {
  Inputs inputs = CurrentInputs();
  // A member buffer, so its capacity is reused from call to call.
  CurrentPlacement(scratch_);
  if (placed_ && inputs == lastInputs_ && scratch_ == lastPlacement_) return;
  Apply();
}

void GridLayout::Apply() {
  int cols = ColumnCount();
  int index = 0;
  for (Transform* child : transform->children()) {
    if (!child->gameObject->activeSelf()) continue;
    auto* r = child->gameObject->GetComponent<RectTransform>();
    if (!r) continue;
    // The index counts only the children placed, so a hidden one leaves no gap. With 3 columns,
    // index 7 is column 1 of row 2.
    int col = index % cols, row = index / cols;
    ++index;
    r->SetAnchors({0, 1}, {0, 1});
    r->SetSizeDelta(cellSize);
    Vector2 pivot = r->pivot();
    // Anchored at the top left, so y runs negative going down, and the pivot shifts the point
    // within the cell. Cells of 100x50, spacing 10, no padding and a centred pivot put column 1,
    // row 2 at (160, -145).
    r->SetAnchoredPosition({padding.left + col * (cellSize.x + spacing.x) + cellSize.x * pivot.x,
                            -(padding.top + row * (cellSize.y + spacing.y) + cellSize.y * (1 - pivot.y))});
  }
  placed_ = true;
  // Recorded after placing, so that it holds the positions just written; a record from before
  // would differ at the next ApplyIfChanged and place everything again.
  lastInputs_ = CurrentInputs();
  CurrentPlacement(lastPlacement_);
}

}  // namespace engine
