/*
 * Builds triangle meshes for boxes, spheres, cylinders and capsules. The round shapes are first
 * described as a list of rings from top to bottom, which Lathe turns into vertices and joins
 * pairwise with triangles. The box has a fixed corner table. Both paths finish in WindOutward, so
 * the code that adds triangles need not care about their winding.
 */
#include "platform/frontend/sdl/primitive_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSegments = 14;

// One level of a lathed shape: y is a position in the mesh, while radial is a factor that Lathe
// multiplies by rx and rz.
struct Ring {
  float y = 0;
  float radial = 0;  // 0: a single point on the axis
};

Vector3 Centroid(const Mesh& m, const std::array<int, 3>& t) {
  return (m.vertices[t[0]] + m.vertices[t[1]] + m.vertices[t[2]]) / 3.f;
}

// Turns every triangle to face away from the nearest point of the shape's
// axis segment, which is inside every shape made here.
void WindOutward(Mesh& mesh, float axisHalf) {
  for (auto& t : mesh.triangles) {
    Vector3 a = mesh.vertices[t[0]], b = mesh.vertices[t[1]], c = mesh.vertices[t[2]];
    Vector3 n = Vector3::Cross(b - a, c - a);
    Vector3 centre = Centroid(mesh, t);
    // The 0.999 keeps the reference point just inside the ends. On a cylinder with axisHalf 1 the
    // top's centroids lie at y = 1; measured from 0.999 they still point up by 0.001, where a
    // reference at 1 would give a dot product of zero.
    float inner = std::clamp(centre.y, -axisHalf * 0.999f, axisHalf * 0.999f);
    if (Vector3::Dot(n, centre - Vector3{0, inner, 0}) < 0) std::swap(t[1], t[2]);
  }
}

Mesh Lathe(const std::vector<Ring>& rings, float rx, float rz, float axisHalf) {
  Mesh mesh;
  std::vector<int> first(rings.size());
  for (size_t i = 0; i < rings.size(); ++i) {
    first[i] = static_cast<int>(mesh.vertices.size());
    // The test is <= 0 because the float kPi lies slightly above pi: the last ring of a bottom Cap
    // gets a tiny negative sine and must still become a single point.
    if (rings[i].radial <= 0) {
      mesh.vertices.push_back({0, rings[i].y, 0});
      continue;
    }
    for (int s = 0; s < kSegments; ++s) {
      float a = 2 * kPi * static_cast<float>(s) / kSegments;
      mesh.vertices.push_back({rx * rings[i].radial * std::cos(a), rings[i].y, rz * rings[i].radial * std::sin(a)});
    }
  }
  for (size_t i = 0; i + 1 < rings.size(); ++i) {
    bool poleA = rings[i].radial <= 0, poleB = rings[i + 1].radial <= 0;
    if (poleA && poleB) continue;
    for (int s = 0; s < kSegments; ++s) {
      // Wraps round the ring: after segment 13 comes vertex 0 again, so the seam shares its
      // vertices.
      int n = (s + 1) % kSegments;
      if (poleA) {
        mesh.triangles.push_back({first[i], first[i + 1] + s, first[i + 1] + n});
      } else if (poleB) {
        mesh.triangles.push_back({first[i] + s, first[i + 1], first[i] + n});
      } else {
        mesh.triangles.push_back({first[i] + s, first[i + 1] + s, first[i + 1] + n});
        mesh.triangles.push_back({first[i] + s, first[i + 1] + n, first[i] + n});
      }
    }
  }
  WindOutward(mesh, axisHalf);
  return mesh;
}

// Rings of a half ellipsoid of height `ry` on top of (or below) y = base.
void Cap(std::vector<Ring>& rings, float base, float ry, bool top, int steps) {
  // Makes steps + 1 rings. The top half runs from the pole to the equator, the bottom half from
  // the equator to the pole; with 4 steps they are 22.5 degrees apart.
  for (int i = 0; i <= steps; ++i) {
    float phi = (top ? 0.f : 0.5f * kPi) + 0.5f * kPi * static_cast<float>(i) / static_cast<float>(steps);
    rings.push_back({base + ry * std::cos(phi), std::sin(phi)});
  }
}

Mesh Box(Vector3 size) {
  Vector3 h = size * 0.5f;
  Mesh mesh;
  // The bits of the index choose the signs of x, y and z: corner 5 (binary 101) is +x, -y, +z. The
  // face table below relies on this numbering and lists each face's corners in order around its
  // edge.
  for (int i = 0; i < 8; ++i)
    mesh.vertices.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
  const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  for (const auto& f : faces) {
    mesh.triangles.push_back({f[0], f[1], f[2]});
    mesh.triangles.push_back({f[0], f[2], f[3]});
  }
  WindOutward(mesh, 0);
  return mesh;
}

}  // namespace

Mesh MakePrimitiveMesh(PrimitiveType type, Vector3 size) {
  float rx = std::fabs(size.x) * 0.5f, rz = std::fabs(size.z) * 0.5f, hy = std::fabs(size.y) * 0.5f;
  std::vector<Ring> rings;
  switch (type) {
    case PrimitiveType::Box:
      return Box({std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)});
    case PrimitiveType::Sphere:
      Cap(rings, 0, hy, true, 4);
      // Both halves contain the equator, so one copy is dropped; keeping it would add a band of
      // triangles without area.
      rings.pop_back();
      Cap(rings, 0, hy, false, 4);
      return Lathe(rings, rx, rz, 0);
    case PrimitiveType::Cylinder:
      // The rings with radial 0 are the centres of the flat ends, which become fans of triangles.
      rings = {{hy, 0}, {hy, 1}, {-hy, 1}, {-hy, 0}};
      return Lathe(rings, rx, rz, hy);
    case PrimitiveType::Capsule: {
      // The caps take at most half the height. Size {1, 3, 1} gives cap 0.5 and straight 1; with a
      // height of 0.6 cap is 0.3, straight is 0 and the caps are flattened.
      float cap = std::min(std::min(rx, rz), hy);
      float straight = hy - cap;
      Cap(rings, straight, cap, true, 3);
      Cap(rings, -straight, cap, false, 3);
      return Lathe(rings, rx, rz, straight);
    }
  }
  return {};
}

}  // namespace engine::sdl
