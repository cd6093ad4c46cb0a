/*
 * Gives the object a RectTransform on construction and reaches its canvas through it; without one,
 * canvas() returns null.
 */
#include "platform/ui/graphic.hpp"

#include "platform/core/game_object.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine {

Graphic::Graphic() {
  AddComponentKind(kComponentKind);
  RectTransform::Of(gameObject);
}

RectTransform* Graphic::rectTransform() const { return gameObject->GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const {
  RectTransform* r = rectTransform();
  return r ? r->canvas() : nullptr;
}

}  // namespace engine
