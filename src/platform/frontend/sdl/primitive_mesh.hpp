// Triangle meshes of the primitive shapes (world/shape.hpp) in their local
// space, centred on the origin, with the shape's size: a box's edges, or the
// diameters (x, z) and height (y) of a sphere, cylinder and capsule. Round
// shapes are lathed from rings around the y axis. Every triangle winds
// counter-clockwise seen from outside, so its normal points out.
#pragma once

#include <array>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/world/shape.hpp"

namespace engine::sdl {

struct Mesh {
  std::vector<Vector3> vertices;
  std::vector<std::array<int, 3>> triangles;
};

Mesh MakePrimitiveMesh(PrimitiveType type, Vector3 size);

}  // namespace engine::sdl
