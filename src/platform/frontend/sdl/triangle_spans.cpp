#include "platform/frontend/sdl/triangle_spans.hpp"

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {

// x where the edge a→b crosses the horizontal line at y (a.y != b.y).
float CrossingX(SDL_FPoint a, SDL_FPoint b, float y) { return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y); }

}  // namespace

void AppendTriangleSpans(const SDL_FPoint v[3], int width, int height, std::vector<SDL_FRect>& out) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return;
  SDL_FPoint p[3] = {v[0], v[1], v[2]};
  std::sort(p, p + 3, [](SDL_FPoint a, SDL_FPoint b) { return a.y < b.y; });
  if (!(p[2].y > p[0].y)) return;  // no height
  // Rows whose centre y + 0.5 lies in [top, bottom).
  const int first = std::max(0, static_cast<int>(std::ceil(p[0].y - 0.5f)));
  const int last = std::min(height, static_cast<int>(std::ceil(p[2].y - 0.5f)));
  for (int row = first; row < last; ++row) {
    const float y = static_cast<float>(row) + 0.5f;
    // The long edge p0→p2 on one side, p0→p1 or p1→p2 on the other.
    const float xLong = CrossingX(p[0], p[2], y);
    const float xShort = y < p[1].y ? CrossingX(p[0], p[1], y) : CrossingX(p[1], p[2], y);
    float left = std::min(xLong, xShort), right = std::max(xLong, xShort);
    // Pixels whose centre x + 0.5 lies in [left, right).
    const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5f)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(right - 0.5f)));
    if (x1 > x0)
      out.push_back({static_cast<float>(x0), static_cast<float>(row), static_cast<float>(x1 - x0), 1.f});
  }
}

}  // namespace engine::sdl
