#include "platform/ui/ui_elements.hpp"

#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/grid_layout.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"

namespace engine::ui {

namespace {

void LayOut(GameObject* object) {
  if (auto* r = object->GetComponent<RectTransform>()) r->SyncWithParent();
  if (auto* grid = object->GetComponent<GridLayout>(); grid && grid->IsActiveAndEnabled()) grid->Apply();
  for (Transform* child : object->transform->children())
    if (child->gameObject->activeInHierarchy()) LayOut(child->gameObject);
}

bool HasEnabledGraphic(const GameObject* object) {
  for (Graphic* g : object->GetComponents<Graphic>())
    if (g->IsEnabled()) return true;
  return false;
}

void Collect(GameObject* object, Canvas* root, std::vector<UIElement>& out) {
  if (!object->activeInHierarchy()) return;
  if (auto* nested = object->GetComponent<Canvas>(); nested && !nested->IsEnabled()) return;
  if (auto* r = object->GetComponent<RectTransform>()) {
    std::array<Vector2, 4> corners{};
    bool cornersMade = false;
    auto corner = [&] {
      if (!cornersMade) corners = r->GetScreenCorners();
      cornersMade = true;
      return corners;
    };
    for (Graphic* g : object->GetComponents<Graphic>())
      if (g->IsEnabled()) out.push_back({object, root, g, corner(), g->raycastTarget});
    if (!HasEnabledGraphic(object))
      for (Selectable* s : object->GetComponents<Selectable>())
        if (s->IsEnabled()) {
          out.push_back({object, root, nullptr, corner(), true});
          break;
        }
  }
  for (Transform* child : object->transform->children()) Collect(child->gameObject, root, out);
}

float Cross(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

}  // namespace

void UpdateLayout() {
  for (Canvas* canvas : Canvas::RootCanvasesInDrawOrder()) LayOut(canvas->gameObject);
}

std::vector<UIElement> CollectElements() {
  UpdateLayout();
  std::vector<UIElement> out;
  for (Canvas* canvas : Canvas::RootCanvasesInDrawOrder()) Collect(canvas->gameObject, canvas, out);
  return out;
}

bool QuadContains(const std::array<Vector2, 4>& q, Vector2 p) {
  float area = Cross(q[0], q[1], q[2]) + Cross(q[0], q[2], q[3]);
  if (std::fabs(area) < 1e-6f) return false;
  for (size_t i = 0; i < 4; ++i) {
    float side = Cross(q[i], q[(i + 1) % 4], p);
    if (side * area < 0) return false;
  }
  return true;
}

}  // namespace engine::ui
