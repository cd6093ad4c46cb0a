// The base of everything drawn on a canvas: a colour (with alpha) and
// whether it catches the pointer. A graphic catches the pointer over its
// whole rect, whatever its alpha, so a fully transparent image still blocks
// what lies beneath it.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/ui/component_kinds.hpp"

namespace engine {

class Canvas;
class RectTransform;

class Graphic : public Behaviour {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kGraphic;
  using ComponentKindOf = Graphic;
  Graphic();  // adds a RectTransform to the object if it has none

  Color color = Color::White();
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  Canvas* canvas() const;
};

}  // namespace engine
