#include "platform/ui/ui_elements.hpp"

#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/grid_layout.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"

namespace engine::ui {

namespace {

// One walk per root canvas carries each parent's rect and its placement in
// canvas space down the tree, so no control looks up its ancestors.
struct Walk {
  Canvas* canvas;
  float scale;
  Vector2 halfScreen;
  std::vector<UIElement>* out;  // null: layout only

  Vector2 ToScreen(Vector3 canvasPoint) const {
    return {canvasPoint.x * scale + halfScreen.x, canvasPoint.y * scale + halfScreen.y};
  }
};

void Emit(const Walk& walk, GameObject* object, const Rect& r, const Matrix4x4& toCanvas) {
  std::array<Vector2, 4> corners{};
  const Vector3 local[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0},
                            {r.x + r.width, r.y, 0}};
  for (size_t i = 0; i < 4; ++i) corners[i] = walk.ToScreen(toCanvas.MultiplyPoint3x4(local[i]));
  bool any = false;
  for (auto& c : object->components())
    if (auto* g = detail::ComponentAs<Graphic>(c.get()); g && !g->IsDestroyMarked() && g->IsEnabled()) {
      walk.out->push_back({object, walk.canvas, g, corners, g->raycastTarget});
      any = true;
    }
  if (any) return;
  for (auto& c : object->components())
    if (auto* s = detail::ComponentAs<Selectable>(c.get()); s && !s->IsDestroyMarked() && s->IsEnabled()) {
      walk.out->push_back({object, walk.canvas, nullptr, corners, true});
      return;
    }
}

void Visit(const Walk& walk, GameObject* object, const Rect& ownRect, const Matrix4x4& toCanvas) {
  if (auto* grid = object->GetComponent<GridLayout>(); grid && grid->IsActiveAndEnabled()) grid->ApplyIfChanged();
  if (walk.out && object->GetComponent<RectTransform>()) Emit(walk, object, ownRect, toCanvas);
  for (Transform* child : object->transform->children()) {
    GameObject* go = child->gameObject;
    if (!go->activeInHierarchy()) continue;
    if (auto* nested = go->GetComponent<Canvas>(); nested && !nested->IsEnabled() && walk.out) continue;
    Rect rect{};
    if (auto* r = go->GetComponent<RectTransform>()) {
      r->SyncWithParent(ownRect);
      rect = r->RectWithin(ownRect);
    }
    // Placement in canvas space matters only to the element list.
    if (walk.out) {
      Matrix4x4 local = Matrix4x4::TRS(child->localPosition(), child->localRotation(), child->localScale());
      Visit(walk, go, rect, toCanvas * local);
    } else {
      Visit(walk, go, rect, toCanvas);
    }
  }
}

void WalkCanvases(std::vector<UIElement>* out) {
  Vector2 half{Screen::width() * 0.5f, Screen::height() * 0.5f};
  for (Canvas* canvas : Canvas::RootCanvasesInDrawOrder()) {
    Walk walk{canvas, canvas->scaleFactor(), half, out};
    Visit(walk, canvas->gameObject, canvas->rect(), Matrix4x4::Identity());
  }
}

float Cross(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

}  // namespace

void UpdateLayout() { WalkCanvases(nullptr); }

std::vector<UIElement> CollectElements() {
  std::vector<UIElement> out;
  WalkCanvases(&out);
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
