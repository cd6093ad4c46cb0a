#include "platform/frontend/sdl/draw_target.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine::sdl {

namespace {

constexpr int kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

SDL_Color ToSdlColor(Color c) {
  auto byte = [](float v) { return static_cast<Uint8>(std::lround(Clamp01(v) * 255.f)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

bool DrawTarget::IsUpright(const Quad& q) {
  // Within a hundredth of a pixel: transforms leave rounding noise.
  auto same = [](float a, float b) { return std::fabs(a - b) < 0.01f; };
  return same(q[0].x, q[1].x) && same(q[2].x, q[3].x) && same(q[1].y, q[2].y) && same(q[0].y, q[3].y) &&
         q[3].x > q[0].x && q[1].y > q[0].y;
}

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
  // Untextured geometry blends by the renderer's mode; opaque fills skip the
  // blend, which the software renderer does per pixel.
  if (!texture) SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  // Corner order LL, UL, UR, LR; picture rows run top-down.
  const float us[4] = {uv.u0, uv.u0, uv.u1, uv.u1};
  const float vs[4] = {uv.v1, uv.v0, uv.v0, uv.v1};
  SDL_Vertex v[4];
  for (int i = 0; i < 4; ++i)
    v[i] = {SDL_FPoint{quad[i].x, static_cast<float>(height_) - quad[i].y}, c, SDL_FPoint{us[i], vs[i]}};
  SDL_RenderGeometry(renderer_, texture, v, 4, kQuadIndices, 6);
}

void DrawTarget::FillRect(float x, float y, float w, float h, Color color) const {
  if (color.a <= 0 || w <= 0 || h <= 0) return;
  SDL_Color c = ToSdlColor(color);
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_FRect r{x, static_cast<float>(height_) - y - h, w, h};
  SDL_RenderFillRectF(renderer_, &r);
}

void DrawTarget::TextureRect(SDL_Texture* texture, float x, float y, float w, float h, Color tint,
                             const UvRect* uv) const {
  if (!texture || tint.a <= 0 || w <= 0 || h <= 0) return;
  SDL_Rect source{};
  if (uv) {
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    const int x0 = static_cast<int>(std::lround(uv->u0 * static_cast<float>(tw)));
    const int x1 = static_cast<int>(std::lround(uv->u1 * static_cast<float>(tw)));
    const int y0 = static_cast<int>(std::lround(uv->v0 * static_cast<float>(th)));
    const int y1 = static_cast<int>(std::lround(uv->v1 * static_cast<float>(th)));
    if (x1 <= x0 || y1 <= y0) return;
    source = {x0, y0, x1 - x0, y1 - y0};
  }
  SDL_Color c = ToSdlColor(tint);
  SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(texture, c.a);
  SDL_FRect r{x, static_cast<float>(height_) - y - h, w, h};
  SDL_RenderCopyF(renderer_, texture, uv ? &source : nullptr, &r);
}

void DrawTarget::CopyWithOpaquePart(SDL_Texture* texture, int x, int y, int w, int h, const SDL_Rect& opaque) const {
  const int top = height_ - y - h;  // the row of the texture's first row
  auto copy = [&](const SDL_Rect& part) {
    if (part.w <= 0 || part.h <= 0) return;
    const SDL_Rect to{x + part.x, top + part.y, part.w, part.h};
    SDL_RenderCopy(renderer_, texture, &part, &to);
  };
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  const int below = opaque.y + opaque.h, right = opaque.x + opaque.w;
  copy({0, 0, w, opaque.y});
  copy({0, below, w, h - below});
  copy({0, opaque.y, opaque.x, opaque.h});
  copy({right, opaque.y, w - right, opaque.h});
  // Each copy takes the blend mode the texture has when it is queued.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  copy(opaque);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
}

void DrawTarget::FillCircle(Vector2 center, float radius, Color color) const {
  if (color.a <= 0 || radius <= 0) return;
  int segments = std::clamp(static_cast<int>(radius * 0.8f), 12, 64);
  SDL_Color c = ToSdlColor(color);
  SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  std::vector<SDL_Vertex> v;
  std::vector<int> idx;
  v.reserve(segments + 1);
  idx.reserve(segments * 3);
  float cy = static_cast<float>(height_) - center.y;
  v.push_back({SDL_FPoint{center.x, cy}, c, SDL_FPoint{0, 0}});
  for (int i = 0; i < segments; ++i) {
    float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
    v.push_back({SDL_FPoint{center.x + radius * std::cos(a), cy + radius * std::sin(a)}, c, SDL_FPoint{0, 0}});
    idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % segments});
  }
  SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), idx.data(), static_cast<int>(idx.size()));
}

}  // namespace engine::sdl
