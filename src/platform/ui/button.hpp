// A button: click listeners, and pointer-down listeners that run as soon as
// a pointer goes down on it (before the release decides whether it was a
// click). Both run only while the button is interactable. Listeners run in
// the frame's input phase, called by the pointer router.
#pragma once

#include "platform/ui/listeners.hpp"
#include "platform/ui/pointer_events.hpp"
#include "platform/ui/selectable.hpp"

namespace engine {

class Button : public Selectable, public PointerDownHandler, public PointerClickHandler {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kButton;
  using ComponentKindOf = Button;

  Button() { AddComponentKind(kComponentKind); }

  Listeners<Button> onClick;
  Listeners<Button, const PointerEventData&> onPointerDown;

  void OnPointerDown(const PointerEventData& event) override;
  void OnPointerClick(const PointerEventData& event) override;
};

}  // namespace engine
