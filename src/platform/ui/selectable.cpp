/*
 * Registers the control's kind and sees that its object has a RectTransform, which is looked up on
 * each call.
 */
#include "platform/ui/selectable.hpp"

#include "platform/core/game_object.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine {

Selectable::Selectable() {
  AddComponentKind(kComponentKind);
  RectTransform::Of(gameObject);
}

RectTransform* Selectable::rectTransform() const { return gameObject->GetComponent<RectTransform>(); }

}  // namespace engine
