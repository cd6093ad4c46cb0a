// The base of controls the player acts on. A control that is not
// interactable still takes the pointer over its rect (it blocks what lies
// beneath it) but does not react to it.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/ui/component_kinds.hpp"

namespace engine {

class RectTransform;

class Selectable : public Behaviour {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kSelectable;
  using ComponentKindOf = Selectable;
  Selectable();  // adds a RectTransform to the object if it has none

  bool interactable = true;

  // Interactable, enabled and active in the hierarchy.
  bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
  RectTransform* rectTransform() const;
};

}  // namespace engine
