#include "platform/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/screen.hpp"
#include "platform/core/transform.hpp"
#include "platform/ui/pointer_input.hpp"

namespace engine {

Canvas::Canvas() { RectTransform::Of(gameObject); }

float Canvas::scaleFactor() const {
  float rw = referenceResolution.x > 0 ? referenceResolution.x : kReferenceResolution.x;
  float rh = referenceResolution.y > 0 ? referenceResolution.y : kReferenceResolution.y;
  float byWidth = std::log2(static_cast<float>(Screen::width()) / rw);
  float byHeight = std::log2(static_cast<float>(Screen::height()) / rh);
  float match = Clamp01(matchWidthOrHeight);
  return std::exp2(byWidth + (byHeight - byWidth) * match);
}

Vector2 Canvas::size() const {
  float scale = scaleFactor();
  return {static_cast<float>(Screen::width()) / scale, static_cast<float>(Screen::height()) / scale};
}

Rect Canvas::rect() const {
  Vector2 s = size();
  return {-s.x * 0.5f, -s.y * 0.5f, s.x, s.y};
}

bool Canvas::isRootCanvas() const {
  for (Transform* t = transform->parent(); t; t = t->parent())
    if (t->gameObject->GetComponent<Canvas>()) return false;
  return true;
}

Vector3 Canvas::WorldToCanvas(Vector3 world) const { return transform->InverseTransformPoint(world); }

Vector3 Canvas::CanvasToWorld(Vector3 canvasPoint) const { return transform->TransformPoint(canvasPoint); }

Vector2 Canvas::CanvasToScreen(Vector3 canvasPoint) const {
  float scale = scaleFactor();
  return {canvasPoint.x * scale + Screen::width() * 0.5f, canvasPoint.y * scale + Screen::height() * 0.5f};
}

Vector3 Canvas::ScreenToCanvas(Vector2 screenPoint) const {
  float scale = scaleFactor();
  return {(screenPoint.x - Screen::width() * 0.5f) / scale, (screenPoint.y - Screen::height() * 0.5f) / scale, 0};
}

void Canvas::Awake() { PointerInput::EnsureInstalled(); }

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
  std::vector<Canvas*> roots;
  for (Canvas* c : GameObject::FindObjectsOfType<Canvas>())
    if (c->IsEnabled() && c->isRootCanvas()) roots.push_back(c);
  std::stable_sort(roots.begin(), roots.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return roots;
}

}  // namespace engine
