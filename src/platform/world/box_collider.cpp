/*
 * Measures a collider by carrying the eight corners of its local box into world space and growing
 * an axis-aligned box around them.
 */
#include "platform/world/box_collider.hpp"

#include "platform/core/transform.hpp"

namespace engine {

Bounds BoxCollider::bounds() const {
  if (!IsActiveAndEnabled()) return {};
  Matrix4x4 toWorld = transform->localToWorldMatrix();
  Vector3 half = size * 0.5f;
  // Starting from zero instead would pull the world origin into the result.
  Bounds out{toWorld.MultiplyPoint3x4(center), {}};
  for (int corner = 0; corner < 8; ++corner) {
    // Each bit picks a side: corner 5 (binary 101) is +x, -y, +z.
    Vector3 offset{corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y, corner & 4 ? half.z : -half.z};
    out = out.Encapsulate(toWorld.MultiplyPoint3x4(center + offset));
  }
  return out;
}

}  // namespace engine
