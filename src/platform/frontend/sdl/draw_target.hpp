// What every painter draws through: the renderer, the viewport's size, and
// quads given in the runtime's screen points (origin lower-left, y up),
// which are flipped here to SDL's top-left pixels. A turned quad goes
// through SDL_RenderGeometry so it draws as it is placed; upright ones are
// rect copies and fills. A target given a DrawList records its calls there
// instead of drawing them (draw_list.hpp).
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/math.hpp"

struct SDL_Color;
struct SDL_FRect;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine::sdl {

class DrawList;

struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v grows downward (picture rows)
};

// A colour as SDL's bytes, each channel clamped to 0..1 first.
SDL_Color ToSdlColor(Color c);

// Lower-left, upper-left, upper-right, lower-right, as the UI lists them.
using Quad = std::array<Vector2, 4>;

class DrawTarget {
 public:
  DrawTarget(SDL_Renderer* renderer, int width, int height, DrawList* list = nullptr)
      : renderer_(renderer), width_(width), height_(height), list_(list) {}

  SDL_Renderer* renderer() const { return renderer_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Screen pixels per unit of the 720x1280 reference (for overlays that are
  // not on a canvas).
  float unit() const { return static_cast<float>(height_) / 1280.f; }

  void FillQuad(const Quad& quad, Color color) const;
  void TextureQuad(SDL_Texture* texture, const Quad& quad, const UvRect& uv, Color tint) const;
  // An axis-aligned rect by its lower-left corner and size in screen points.
  void FillRect(float x, float y, float w, float h, Color color) const;
  // `uv` picks a part of the texture (all of it when null).
  void TextureRect(SDL_Texture* texture, float x, float y, float w, float h, Color tint,
                   const UvRect* uv = nullptr) const;
  // A texture of w x h pixels copied 1:1 with its lower-left corner at
  // (x, y): its `opaque` part (texture pixels, rows from the top) without
  // blending, the rest blended.
  void CopyWithOpaquePart(SDL_Texture* texture, int x, int y, int w, int h, const SDL_Rect& opaque) const;
  // A filled disc (the close control, the count-down ring).
  void FillCircle(Vector2 center, float radius, Color color) const;
  // Rects in the renderer's pixels (origin top-left), one colour.
  void FillPixelRects(const SDL_FRect* rects, int count, SDL_Color color, bool blend) const;
  // Untextured triangles in the renderer's pixels, a plain list.
  void Triangles(const SDL_Vertex* vertices, int count, bool blend) const;

  static Quad RectQuad(float x, float y, float w, float h) {
    return {Vector2{x, y}, Vector2{x, y + h}, Vector2{x + w, y + h}, Vector2{x + w, y}};
  }
  // Neither turned nor mirrored: its sides run along the axes.
  static bool IsUpright(const Quad& q);
  // The point at (s, t) of the quad, s along the bottom edge, t up.
  static Vector2 Lerp(const Quad& q, float s, float t);

 private:
  void Copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color mod, int blend) const;
  void Geometry(SDL_Texture* texture, const SDL_Vertex* vertices, int count, const int* indices, int indexCount,
                int blend) const;

  SDL_Renderer* renderer_;
  int width_, height_;
  DrawList* list_;
};

}  // namespace engine::sdl
