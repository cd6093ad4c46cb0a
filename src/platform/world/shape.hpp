// A primitive solid for a front-end to draw, flat-shaded in its colour. Its
// local size is the box's edges, or the sphere's, cylinder's and capsule's
// diameter (x and z) and height (y); the object's transform places, turns
// and scales it.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

namespace engine {

enum class PrimitiveType { Box, Sphere, Cylinder, Capsule };

class Shape : public Behaviour {
 public:
  PrimitiveType type = PrimitiveType::Box;
  Color color = Color::White();
  Vector3 size{1, 1, 1};
  Vector3 center{0, 0, 0};

  // From the shape's local space to world space (centre offset included).
  Matrix4x4 localToWorldMatrix() const;
};

}  // namespace engine
