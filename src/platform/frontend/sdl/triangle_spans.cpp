#include "platform/frontend/sdl/triangle_spans.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace engine::sdl {

void AppendTriangleSpans(const SDL_FPoint v[3], int width, int height, std::vector<SDL_FRect>& out) {
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) return;
  SDL_FPoint p[3] = {v[0], v[1], v[2]};
  std::sort(p, p + 3, [](SDL_FPoint a, SDL_FPoint b) { return a.y < b.y; });
  if (!(p[2].y > p[0].y)) return;  // no height
  // Rows whose centre y + 0.5 lies in [top, bottom).
  const int first = std::max(0, static_cast<int>(std::ceil(p[0].y - 0.5f)));
  const int last = std::min(height, static_cast<int>(std::ceil(p[2].y - 0.5f)));
  // x along each edge as a step per unit of y: the long edge p0->p2 on one
  // side, p0->p1 above p1 and p1->p2 below it on the other (an edge without
  // height is never used).
  const float longStep = (p[2].x - p[0].x) / (p[2].y - p[0].y);
  const float upperStep = p[1].y > p[0].y ? (p[1].x - p[0].x) / (p[1].y - p[0].y) : 0;
  const float lowerStep = p[2].y > p[1].y ? (p[2].x - p[1].x) / (p[2].y - p[1].y) : 0;
  for (int row = first; row < last; ++row) {
    const float y = static_cast<float>(row) + 0.5f;
    const float xLong = p[0].x + longStep * (y - p[0].y);
    const float xShort = y < p[1].y ? p[0].x + upperStep * (y - p[0].y) : p[1].x + lowerStep * (y - p[1].y);
    const float left = std::min(xLong, xShort), right = std::max(xLong, xShort);
    // Pixels whose centre x + 0.5 lies in [left, right).
    const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5f)));
    const int x1 = std::min(width, static_cast<int>(std::ceil(right - 0.5f)));
    if (x1 > x0)
      out.push_back({static_cast<float>(x0), static_cast<float>(row), static_cast<float>(x1 - x0), 1.f});
  }
}

bool UprightRectangle(const SDL_FPoint a[3], const SDL_FPoint b[3], int width, int height, SDL_FRect& rect) {
  // The rectangle's two x and two y, taken from the first point.
  float xs[2] = {a[0].x, a[0].x}, ys[2] = {a[0].y, a[0].y};
  const SDL_FPoint* triangles[2] = {a, b};
  for (const SDL_FPoint* t : triangles)
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(t[i].x) || !std::isfinite(t[i].y)) return false;
      if (t[i].x != xs[0]) {
        if (xs[1] != xs[0] && t[i].x != xs[1]) return false;
        xs[1] = t[i].x;
      }
      if (t[i].y != ys[0]) {
        if (ys[1] != ys[0] && t[i].y != ys[1]) return false;
        ys[1] = t[i].y;
      }
    }
  if (xs[0] == xs[1] || ys[0] == ys[1]) return false;
  // Corners numbered by which x and which y they take: each triangle holds
  // three different ones, and the two it leaves out are opposite.
  int missing[2];
  for (int k = 0; k < 2; ++k) {
    unsigned seen = 0;
    for (int i = 0; i < 3; ++i) seen |= 1u << ((triangles[k][i].x == xs[1]) + 2 * (triangles[k][i].y == ys[1]));
    if (std::popcount(seen) != 3) return false;
    missing[k] = std::countr_zero(~seen & 15u);
  }
  if ((missing[0] ^ missing[1]) != 3) return false;
  const float left = std::min(xs[0], xs[1]), right = std::max(xs[0], xs[1]);
  const float top = std::min(ys[0], ys[1]), bottom = std::max(ys[0], ys[1]);
  // The pixels whose centres lie in [left, right) x [top, bottom).
  const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5f)));
  const int x1 = std::min(width, static_cast<int>(std::ceil(right - 0.5f)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(top - 0.5f)));
  const int y1 = std::min(height, static_cast<int>(std::ceil(bottom - 0.5f)));
  rect = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(std::max(0, x1 - x0)),
          static_cast<float>(std::max(0, y1 - y0))};
  return true;
}

void CoalesceSpans(std::vector<SDL_FRect>& spans) {
  if (spans.size() < 2) return;
  // Scratch kept from call to call. Rects already taller than a row
  // (UprightRectangle's) stay as they are.
  thread_local std::vector<SDL_FRect> tallRects, sortedRects, joinedRects, rowRects;
  thread_local std::vector<size_t> runStarts, nextStarts, aboveRects, currentRects;
  std::vector<SDL_FRect>& tall = tallRects;
  tall.clear();
  size_t kept = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].h == 1) spans[kept++] = spans[i];
    else tall.push_back(spans[i]);
  }
  spans.resize(kept);
  if (spans.size() < 2) {
    spans.insert(spans.end(), tall.begin(), tall.end());
    return;
  }
  auto before = [](const SDL_FRect& a, const SDL_FRect& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); };
  // Sorted runs (a triangle's rows each), merged pairwise until one is left.
  std::vector<size_t>& runs = runStarts;
  std::vector<size_t>& next = nextStarts;
  std::vector<SDL_FRect>& sorted = sortedRects;
  runs.assign(1, 0);
  for (size_t i = 1; i < spans.size(); ++i)
    if (before(spans[i], spans[i - 1])) runs.push_back(i);
  runs.push_back(spans.size());
  while (runs.size() > 2) {
    sorted.resize(spans.size());
    next.assign(1, 0);
    for (size_t k = 0; k + 1 < runs.size(); k += 2) {
      const auto from = spans.begin();
      if (k + 2 < runs.size()) {
        std::merge(from + runs[k], from + runs[k + 1], from + runs[k + 1], from + runs[k + 2], sorted.begin() + runs[k],
                   before);
        next.push_back(runs[k + 2]);
      } else {
        std::copy(from + runs[k], from + runs[k + 1], sorted.begin() + runs[k]);
        next.push_back(runs[k + 1]);
      }
    }
    spans.swap(sorted);
    runs.swap(next);
  }

  // Row by row: the row's spans joined where they meet, then each one that
  // repeats a rect ending just above it (same x and width) grows that rect.
  std::vector<SDL_FRect>& joined = joinedRects;
  std::vector<SDL_FRect>& row = rowRects;
  std::vector<size_t>& above = aboveRects;
  std::vector<size_t>& current = currentRects;
  joined.clear();
  above.clear();
  auto endRow = [&] {
    current.clear();
    size_t a = 0;
    for (const SDL_FRect& span : row) {
      while (a < above.size() && joined[above[a]].x < span.x) ++a;
      if (a < above.size() && joined[above[a]].x == span.x && joined[above[a]].w == span.w) {
        joined[above[a]].h += 1;
        current.push_back(above[a++]);
      } else {
        current.push_back(joined.size());
        joined.push_back(span);
      }
    }
    above.swap(current);
  };
  row.clear();
  for (const SDL_FRect& span : spans) {
    if (!row.empty() && span.y != row.back().y) {
      const bool adjacent = span.y == row.back().y + 1;
      endRow();
      if (!adjacent) above.clear();
      row.clear();
    }
    if (!row.empty() && span.x <= row.back().x + row.back().w)
      row.back().w = std::max(row.back().x + row.back().w, span.x + span.w) - row.back().x;
    else
      row.push_back(span);
  }
  endRow();
  joined.insert(joined.end(), tall.begin(), tall.end());
  spans.swap(joined);
}

}  // namespace engine::sdl
