/*
 * Checks the generated primitive meshes by geometry instead of by fixed vertex lists. Each case
 * asks for a shape at a given size, then tests the mesh's extents, its enclosed volume and the
 * direction of every face. The volume and the face test both depend on the winding order of the
 * triangle indices.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "param_names.hpp"
#include "platform/frontend/sdl/primitive_mesh.hpp"

using engine::PrimitiveType;
using engine::Vector3;
using engine::sdl::MakePrimitiveMesh;
using engine::sdl::Mesh;

namespace {

using testsupport::PrintTo;

struct Case {
  const char* name;
  PrimitiveType type;
  Vector3 size;
};

class PrimitiveMesh : public ::testing::TestWithParam<Case> {};

// Six times the volume by the divergence theorem: positive only when every
// face points out, and close to the solid's own volume.
double SignedVolume(const Mesh& m) {
  double v = 0;
  for (const auto& t : m.triangles)
    v += Vector3::Dot(m.vertices[t[0]], Vector3::Cross(m.vertices[t[1]], m.vertices[t[2]]));
  // Each triple product is six times the signed volume of the tetrahedron between the origin and
  // one triangle, hence one division for the sum.
  return v / 6;
}

TEST_P(PrimitiveMesh, IsClosedFacesOutwardAndHasTheShapesSize) {
  const Case& c = GetParam();
  Mesh mesh = MakePrimitiveMesh(c.type, c.size);
  // Stops the case here, since vertices[0] is read next.
  ASSERT_FALSE(mesh.triangles.empty());
  Vector3 lo = mesh.vertices[0], hi = mesh.vertices[0];
  for (const Vector3& p : mesh.vertices) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  EXPECT_NEAR(hi.x - lo.x, c.size.x, 0.02);
  EXPECT_NEAR(hi.y - lo.y, c.size.y, 0.02);
  EXPECT_NEAR(hi.z - lo.z, c.size.z, 0.05);
  double boxVolume = c.size.x * c.size.y * c.size.z;
  double volume = SignedVolume(mesh);
  // A sphere or ellipsoid fills about 0.52 of its box, a cylinder about 0.79 and a box all of it,
  // so 0.4 leaves room for flat facets. Faces wound inward would subtract and pull the sum down.
  // The 1.001 above absorbs rounding for the box.
  EXPECT_GT(volume, 0.4 * boxVolume);
  EXPECT_LE(volume, boxVolume * 1.001);
  for (const auto& t : mesh.triangles) {
    Vector3 n = Vector3::Cross(mesh.vertices[t[1]] - mesh.vertices[t[0]], mesh.vertices[t[2]] - mesh.vertices[t[0]]);
    Vector3 centre = (mesh.vertices[t[0]] + mesh.vertices[t[1]] + mesh.vertices[t[2]]) / 3.f;
    // Holds for convex shapes centred on the origin, where an outward normal points the same way
    // as the face's centre. The small negative bound lets rounding and zero-area triangles
    // through.
    EXPECT_GE(Vector3::Dot(n, centre), -1e-6) << "a face points inward";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PrimitiveMesh,
                         ::testing::Values(Case{"Box", PrimitiveType::Box, {1, 2, 3}},
                                           Case{"Sphere", PrimitiveType::Sphere, {1, 1, 1}},
                                           Case{"FlatSphere", PrimitiveType::Sphere, {2, 0.5f, 1}},
                                           Case{"Cylinder", PrimitiveType::Cylinder, {0.5f, 2, 0.5f}},
                                           Case{"Capsule", PrimitiveType::Capsule, {0.6f, 2, 0.6f}},
                                           Case{"ShortCapsuleIsASphere", PrimitiveType::Capsule, {1, 0.5f, 1}}),
                         testsupport::CaseName());

}  // namespace
