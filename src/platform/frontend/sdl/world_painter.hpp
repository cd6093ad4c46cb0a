// Draws the world as the main camera sees it: every active shape
// (world/shape.hpp) as flat-shaded triangles under one light fixed in the
// world, through the camera's own view and perspective matrices, clipped at
// the near plane, back faces dropped, sorted far to near and sent to
// SDL_RenderGeometry; then the world texts, facing the camera. On the
// software renderer, opaque faces seen square on (two triangles making an
// upright rectangle) go as one filled rect and large opaque triangles (the
// floor) as rows of filled rects (triangle_spans.hpp), rects of a colour
// joined where they meet, in the same order.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include <SDL.h>

#include "platform/core/math.hpp"
#include "platform/frontend/sdl/primitive_mesh.hpp"

namespace engine {
class Camera;
class Shape;
}

namespace engine::sdl {

class DrawTarget;
class TextPainter;

class WorldPainter {
 public:
  explicit WorldPainter(TextPainter& text) : text_(text) {}

  // The camera's background colour over the viewport, then the world.
  // Without a main camera: nothing, and false (the caller fills the view).
  bool Draw(const DrawTarget& target);
  // Just these shapes, through the given view (world to camera) and
  // projection; nothing else is cleared or drawn (item icons).
  void DrawShapes(const DrawTarget& target, const std::vector<Shape*>& shapes, const Matrix4x4& view,
                  const Matrix4x4& projection);
  size_t lastTriangleCount() const { return lastTriangles_; }

 private:
  struct Triangle {
    float depth;
    SDL_Vertex v[3];
  };
  using MeshKey = std::tuple<int, float, float, float>;

  const Mesh& MeshFor(int type, Vector3 size);

  void DrawTexts(const Camera& camera, const DrawTarget& target);
  // Sends the sorted triangles: through SDL_RenderGeometry, or the large
  // opaque ones as spans when `spans` is set.
  void Submit(const DrawTarget& target, bool blended, bool spans);
  void FlushGeometry(const DrawTarget& target, bool blended);
  void FlushSpans(const DrawTarget& target);

  TextPainter& text_;
  std::map<MeshKey, Mesh> meshes_;
  std::vector<Triangle> triangles_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<SDL_FRect> spans_;
  SDL_Color spanColor_{};
  size_t lastTriangles_ = 0;
};

}  // namespace engine::sdl
