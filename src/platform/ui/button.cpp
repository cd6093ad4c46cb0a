/*
 * Runs listeners for pointer events, asking IsInteractable at each event, so a press may count
 * where its click does not.
 */
#include "platform/ui/button.hpp"

namespace engine {

void Button::OnPointerDown(const PointerEventData& event) {
  if (IsInteractable()) onPointerDown.Invoke(event);
}

void Button::OnPointerClick(const PointerEventData& event) {
  if (IsInteractable()) onClick.Invoke();
}

}  // namespace engine
