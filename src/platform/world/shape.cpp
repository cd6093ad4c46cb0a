/*
 * Applies a shape's centre offset before its object's transform, so the object's rotation and
 * scale act on the offset too.
 */
#include "platform/world/shape.hpp"

#include "platform/core/transform.hpp"

namespace engine {

Matrix4x4 Shape::localToWorldMatrix() const {
  return transform->localToWorldMatrix() * Matrix4x4::TRS(center, Quaternion::Identity(), Vector3::One());
}

}  // namespace engine
