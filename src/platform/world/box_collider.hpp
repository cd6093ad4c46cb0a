// A box around part of an object, in its local space. Its world bounds are
// the axis-aligned box around the local box as the object's transform (with
// every parent's scale and rotation) places it; the character's height is
// bounds().size().y. Nothing collides: the game only measures.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/world/bounds.hpp"

namespace engine {

class BoxCollider : public Behaviour {
 public:
  Vector3 center{0, 0, 0};
  Vector3 size{1, 1, 1};

  // Empty (all zero) while the collider is disabled or its object inactive.
  Bounds bounds() const;
};

}  // namespace engine
