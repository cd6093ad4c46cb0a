// Rows of a triangle: exactly the pixels whose centres are inside, and two
// triangles sharing an edge cover every pixel of their square once.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frontend/sdl/triangle_spans.hpp"

using engine::sdl::AppendTriangleSpans;

namespace {

constexpr int W = 64, H = 48;

std::vector<int> Coverage(const std::vector<std::vector<SDL_FPoint>>& triangles) {
  std::vector<int> hits(W * H, 0);
  std::vector<SDL_FRect> spans;
  for (const auto& t : triangles) AppendTriangleSpans(t.data(), W, H, spans);
  for (const SDL_FRect& r : spans) {
    EXPECT_EQ(r.h, 1.f);
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) ++hits[static_cast<int>(r.y) * W + x];
  }
  return hits;
}

// Strictly inside by the edge functions, for centres clear of every edge.
int Side(SDL_FPoint a, SDL_FPoint b, float x, float y) {
  float e = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
  return e > 1e-3f ? 1 : (e < -1e-3f ? -1 : 0);
}

TEST(TriangleSpans, CoverThePixelsWhoseCentresAreInside) {
  const std::vector<SDL_FPoint> cases[] = {
      {{3.2f, 2.7f}, {40.6f, 9.1f}, {12.4f, 37.9f}},
      {{60.f, 1.f}, {2.5f, 30.25f}, {50.5f, 46.f}},
      {{-20.f, -10.f}, {90.f, 20.f}, {10.f, 80.f}},  // reaches outside the picture
  };
  for (const auto& t : cases) {
    std::vector<int> hits = Coverage({t});
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        float cx = x + 0.5f, cy = y + 0.5f;
        int s0 = Side(t[0], t[1], cx, cy), s1 = Side(t[1], t[2], cx, cy), s2 = Side(t[2], t[0], cx, cy);
        if (s0 == 0 || s1 == 0 || s2 == 0) continue;  // on an edge: either answer is fair
        bool inside = s0 == s1 && s1 == s2;
        EXPECT_EQ(hits[y * W + x], inside ? 1 : 0) << x << "," << y;
      }
  }
}

TEST(TriangleSpans, TwoHalvesOfASquareCoverItOnce) {
  const SDL_FPoint a{4.5f, 3.f}, b{50.f, 3.f}, c{50.f, 40.5f}, d{4.5f, 40.5f};
  std::vector<int> hits = Coverage({{a, b, c}, {a, c, d}});
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool inSquare = x >= 4 && x < 50 && y >= 3 && y < 40;  // centres in [4.5, 50) x [3, 40.5)
      EXPECT_EQ(hits[y * W + x], inSquare ? 1 : 0) << x << "," << y;
    }
}

TEST(TriangleSpans, NothingForAFlatOrBrokenTriangle) {
  std::vector<SDL_FRect> spans;
  const SDL_FPoint flat[3] = {{1, 5}, {30, 5}, {60, 5}};
  const SDL_FPoint broken[3] = {{1, 5}, {NAN, 9}, {60, NAN}};
  AppendTriangleSpans(flat, W, H, spans);
  AppendTriangleSpans(broken, W, H, spans);
  EXPECT_TRUE(spans.empty());
}

}  // namespace
