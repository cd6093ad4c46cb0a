// Draws the world as the main camera sees it: every active shape
// (world/shape.hpp) as flat-shaded triangles under one light fixed in the
// world, through the camera's own view and perspective matrices, clipped at
// the near plane, back faces dropped, sorted far to near and sent to
// SDL_RenderGeometry in one call; then the world texts, facing the camera.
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

  TextPainter& text_;
  std::map<MeshKey, Mesh> meshes_;
  std::vector<Triangle> triangles_;
  std::vector<SDL_Vertex> vertices_;
  size_t lastTriangles_ = 0;
};

}  // namespace engine::sdl
