/*
 * Turns shapes given in screen points into the fills, texture copies and triangles the renderer
 * takes, flipping y by the viewport height on the way. Drawing narrows down to FillPixelRects,
 * Copy and Geometry; there a target with a list appends to it, and one without builds a
 * DrawCommand and issues it at once. The methods leave the target unchanged, so calls affect each
 * other only by the order they draw in.
 */
#include "platform/frontend/sdl/draw_target.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/frontend/sdl/draw_list.hpp"

namespace engine::sdl {

namespace {

// Two triangles sharing the diagonal from corner 0 to corner 2, for the four corners in Quad
// order.
constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

SDL_Color ToSdlColor(Color c) {
  // Rounds to the nearest byte: 0.5 gives 127.5 and so 128, and an alpha of 0.999 gives 255, which
  // the fills below treat as opaque.
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.f)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

bool DrawTarget::IsUpright(const Quad& q) {
  // Within a hundredth of a pixel: transforms leave rounding noise.
  auto same = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  // The strict comparisons turn away mirrored quads and those without width or height, which then
  // go through Geometry.
  return same(q[0].x, q[1].x) && same(q[2].x, q[3].x) && same(q[1].y, q[2].y) && same(q[0].y, q[3].y) &&
         q[3].x > q[0].x && q[1].y > q[0].y;
}

// Interpolates along the bottom and top edges by s, then between those two points by t, so it also
// works for turned quads. For corners (0,0), (0,10), (20,10), (20,0), s = 0.25 and t = 0.5 give
// (5,0) and (5,10), then (5,5).
Vector2 DrawTarget::Lerp(const Quad& q, float s, float t) {
  Vector2 bottom = q[0] + (q[3] - q[0]) * s;
  Vector2 top = q[1] + (q[2] - q[1]) * s;
  return bottom + (top - bottom) * t;
}

void DrawTarget::FillQuad(const Quad& quad, Color color) const { TextureQuad(nullptr, quad, {}, color); }

void DrawTarget::TextureQuad(SDL_Texture* texture, const Quad& quad, const UvRect& uv, Color tint) const {
  if (tint.a <= 0) return;
  // Upright quads (nearly every control) take the renderers' rect paths: the
  // software renderer blits them, where it maps every pixel of a triangle.
  if (IsUpright(quad)) {
    const float w = quad[3].x - quad[0].x, h = quad[1].y - quad[0].y;
    if (!texture) return FillRect(quad[0].x, quad[0].y, w, h, tint);
    return TextureRect(texture, quad[0].x, quad[0].y, w, h, tint, &uv);
  }
  SDL_Color c = ToSdlColor(tint);
  // Corner order LL, UL, UR, LR; picture rows run top-down.
  const float us[4] = {uv.u0, uv.u0, uv.u1, uv.u1};
  // The lower corners take v1, the bottom row of the picture part, because v grows downward while
  // the quad's y grows up.
  const float vs[4] = {uv.v1, uv.v0, uv.v0, uv.v1};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {SDL_FPoint{quad[i].x, static_cast<float>(height_) - quad[i].y}, c, SDL_FPoint{us[i], vs[i]}};
  // Untextured geometry blends by the renderer's mode; opaque fills skip the
  // blend, which the software renderer does per pixel.
  Geometry(texture, v, 4, kQuadIndices, 6, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

void DrawTarget::FillRect(float x, float y, float w, float h, Color color) const {
  if (color.a <= 0 || w <= 0 || h <= 0) return;
  SDL_Color c = ToSdlColor(color);
  // SDL places a rect by its top edge: with a height of 1280, y = 100 and h = 50 give row 1130,
  // and the rect ends at row 1180.
  SDL_FRect r{x, static_cast<float>(height_) - y - h, w, h};
  FillPixelRects(&r, 1, c, c.a != 255);
}

void DrawTarget::FillPixelRects(const SDL_FRect* rects, int count, SDL_Color color, bool blend) const {
  if (count <= 0) return;
  const SDL_BlendMode mode = blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
  if (list_) return list_->AddFill(rects, count, color, mode);
  DrawCommand c;
  c.kind = DrawCommand::Kind::Fill;
  c.blend = mode;
  c.color = color;
  c.count = static_cast<uint32_t>(count);
  IssueNow(renderer_, c, rects, nullptr, nullptr);
}

// Without indices each three vertices in a row make a triangle, and the colours come from the
// vertices.
void DrawTarget::Triangles(const SDL_Vertex* vertices, int count, bool blend) const {
  Geometry(nullptr, vertices, count, nullptr, 0, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}

void DrawTarget::TextureRect(SDL_Texture* texture, float x, float y, float w, float h, Color tint,
                             const UvRect* uv) const {
  if (!texture || tint.a <= 0 || w <= 0 || h <= 0) return;
  int tw = 0, th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  SDL_Rect source{0, 0, tw, th};
  if (uv) {
    // Edges are rounded to whole texture pixels, not the size, so parts sharing a uv edge meet
    // without a gap. On a texture 64 wide, u from 0.25 to 0.5 is columns 16 to 32, a source 16
    // wide.
    const int x0 = static_cast<int>(std::lround(uv->u0 * static_cast<float>(tw)));
    const int x1 = static_cast<int>(std::lround(uv->u1 * static_cast<float>(tw)));
    const int y0 = static_cast<int>(std::lround(uv->v0 * static_cast<float>(th)));
    const int y1 = static_cast<int>(std::lround(uv->v1 * static_cast<float>(th)));
    // A part that rounds to no pixels, or has its ends swapped, draws nothing here.
    if (x1 <= x0 || y1 <= y0) return;
    source = {x0, y0, x1 - x0, y1 - y0};
  }
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  // Read now, because a recorded copy keeps the mode it is given.
  SDL_GetTextureBlendMode(texture, &blend);
  Copy(texture, source, SDL_FRect{x, static_cast<float>(height_) - y - h, w, h}, ToSdlColor(tint), blend);
}

void DrawTarget::CopyWithOpaquePart(SDL_Texture* texture, int x, int y, int w, int h, const SDL_Rect& opaque) const {
  const int top = height_ - y - h;  // the row of the texture's first row
  SDL_BlendMode own = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(texture, &own);
  auto copy = [&](const SDL_Rect& part, SDL_BlendMode blend) {
    if (part.w <= 0 || part.h <= 0) return;
    const SDL_FRect to{static_cast<float>(x + part.x), static_cast<float>(top + part.y), static_cast<float>(part.w),
                       static_cast<float>(part.h)};
    Copy(texture, part, to, SDL_Color{255, 255, 255, 255}, blend);
  };
  const int below = opaque.y + opaque.h, right = opaque.x + opaque.w;
  // Full-width strips above and below, then the pieces left and right, then the opaque middle.
  // With `opaque` inside the texture they cover it once without overlap, so no pixel is blended
  // twice. For 100x80 and an opaque part of 60x40 at (10,20), the pieces are 100x20, 100x20,
  // 10x40, 30x40 and 60x40. Empty pieces are skipped.
  copy({0, 0, w, opaque.y}, own);
  copy({0, below, w, h - below}, own);
  copy({0, opaque.y, opaque.x, opaque.h}, own);
  copy({right, opaque.y, w - right, opaque.h}, own);
  copy(opaque, SDL_BLENDMODE_NONE);
}

void DrawTarget::FillCircle(Vector2 center, float radius, Color color) const {
  if (color.a <= 0 || radius <= 0) return;
  // Larger discs get more edges, within limits: radius 10 gives 12, radius 40 gives 32, and from
  // radius 80 on it stays at 64.
  int segments = std::clamp(static_cast<int>(radius * 0.8f), 12, 64);
  SDL_Color c = ToSdlColor(color);
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  v.reserve(segments + 1);
  idx.reserve(segments * 3);
  float cy = static_cast<float>(height_) - center.y;
  v.push_back({SDL_FPoint{center.x, cy}, c, SDL_FPoint{0, 0}});
  for (int i = 0; i < segments; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    v.push_back({SDL_FPoint{center.x + radius * std::cos(a), cy + radius * std::sin(a)}, c, SDL_FPoint{0, 0}});
    // A fan around vertex 0, with rim vertex i at 1 + i. The modulo closes the ring: with 12
    // segments the last triangle is 0, 12, 1.
    idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % segments});
  }
  Geometry(nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()),
           c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

void DrawTarget::Copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color mod,
                      int blend) const {
  const auto mode = static_cast<SDL_BlendMode>(blend);
  if (list_) return list_->AddCopy(texture, src, dst, mod, mode);
  DrawCommand c;
  c.kind = DrawCommand::Kind::Copy;
  c.blend = mode;
  c.color = mod;
  c.texture = texture;
  c.src = src;
  c.dst = dst;
  IssueNow(renderer_, c, nullptr, nullptr, nullptr);
}

// `blend` counts only for untextured triangles; with a texture, its own blend mode replaces it
// when the command is issued at once.
void DrawTarget::Geometry(SDL_Texture* texture, const SDL_Vertex* vertices, int count, const int* indices,
                          int indexCount, int blend) const {
  const auto mode = static_cast<SDL_BlendMode>(blend);
  if (list_) return list_->AddGeometry(texture, vertices, count, indices, indexCount, mode);
  DrawCommand c;
  c.kind = DrawCommand::Kind::Geometry;
  c.blend = mode;
  c.texture = texture;
  c.count = static_cast<uint32_t>(count);
  // Zero indices mark a plain triangle list, so a count given without an index array is dropped.
  c.indexCount = indices ? static_cast<uint32_t>(indexCount) : 0;
  if (texture) {  // drawn in the state the texture has now
    SDL_GetTextureColorMod(texture, &c.color.r, &c.color.g, &c.color.b);
    SDL_GetTextureAlphaMod(texture, &c.color.a);
    SDL_GetTextureBlendMode(texture, &c.blend);
  }
  IssueNow(renderer_, c, nullptr, vertices, indices);
}

}  // namespace engine::sdl
