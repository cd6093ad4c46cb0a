#include "platform/ui/grid_layout.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine {

GridLayout::GridLayout() { RectTransform::Of(gameObject); }

int GridLayout::ColumnCount() const {
  if (columns > 0) return columns;
  auto* own = gameObject->GetComponent<RectTransform>();
  float width = own ? own->rect().width : 0;
  float step = cellSize.x + spacing.x;
  if (step <= 0) return 1;
  float fit = std::floor((width - padding.left - padding.right + spacing.x) / step);
  return std::max(1, static_cast<int>(fit));
}

void GridLayout::Apply() {
  int cols = ColumnCount();
  int index = 0;
  for (Transform* child : transform->children()) {
    if (!child->gameObject->activeSelf()) continue;
    auto* r = child->gameObject->GetComponent<RectTransform>();
    if (!r) continue;
    int col = index % cols, row = index / cols;
    ++index;
    r->SetAnchors({0, 1}, {0, 1});
    r->SetSizeDelta(cellSize);
    Vector2 pivot = r->pivot();
    r->SetAnchoredPosition({padding.left + col * (cellSize.x + spacing.x) + cellSize.x * pivot.x,
                            -(padding.top + row * (cellSize.y + spacing.y) + cellSize.y * (1 - pivot.y))});
  }
}

}  // namespace engine
