// Rows of a triangle: exactly the pixels whose centres are inside, and two
// triangles sharing an edge cover every pixel of their square once; spans
// joined cover the same pixels in fewer rects.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frontend/sdl/triangle_spans.hpp"

using engine::sdl::AppendTriangleSpans;
using engine::sdl::UprightRectangle;
using engine::sdl::CoalesceSpans;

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

// Which pixels the rects cover (any number of times).
std::vector<bool> Covered(const std::vector<SDL_FRect>& rects) {
  std::vector<bool> covered(W * H, false);
  for (const SDL_FRect& r : rects)
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x) covered[y * W + x] = true;
  return covered;
}

TEST(TriangleSpans, AnUprightRectanglesHalvesAreOneRectOfTheirPixels) {
  const struct {
    float x0, y0, x1, y1;
  } rects[] = {{4.5f, 3.f, 50.f, 40.5f}, {0.2f, 0.7f, 63.9f, 47.3f}, {-10.f, -4.f, 20.3f, 60.f},
               {10.5f, 5.5f, 11.5f, 6.5f}, {70.f, 5.f, 90.f, 9.f}};  // one pixel; outside the picture
  for (const auto& r : rects) {
    const SDL_FPoint a{r.x0, r.y0}, b{r.x1, r.y0}, c{r.x1, r.y1}, d{r.x0, r.y1};
    // Either diagonal, either half first, corners in any turn.
    const std::vector<SDL_FPoint> splits[][2] = {
        {{a, b, c}, {a, c, d}}, {{c, d, a}, {b, c, a}}, {{a, b, d}, {b, c, d}}, {{d, c, b}, {d, a, b}}};
    for (const auto& split : splits) {
      std::vector<SDL_FRect> rows;
      AppendTriangleSpans(split[0].data(), W, H, rows);
      AppendTriangleSpans(split[1].data(), W, H, rows);
      SDL_FRect rect;
      ASSERT_TRUE(UprightRectangle(split[0].data(), split[1].data(), W, H, rect));
      EXPECT_EQ(Covered({rect}), Covered(rows)) << r.x0 << "," << r.y0 << " to " << r.x1 << "," << r.y1;
    }
  }
  // Not two halves of one upright rectangle: nothing appended.
  const SDL_FPoint a{4.5f, 3.f}, b{50.f, 3.f}, c{50.f, 40.5f}, d{4.5f, 40.5f};
  const std::vector<SDL_FPoint> others[][2] = {
      {{a, b, c}, {b, c, d}},                  // overlapping halves
      {{a, b, c}, {a, b, c}},                  // the same half twice
      {{a, b, {50.f, 40.f}}, {a, c, d}},       // one corner off
      {{{4.5f, 3.f}, {50.f, 9.f}, c}, {a, c, d}},  // slanted
  };
  for (const auto& pair : others) {
    SDL_FRect rect;
    EXPECT_FALSE(UprightRectangle(pair[0].data(), pair[1].data(), W, H, rect));
  }
}

TEST(TriangleSpans, JoinedCoverTheSamePixelsInFewerRects) {
  using Tri = std::vector<SDL_FPoint>;
  const SDL_FPoint a{4.5f, 3.f}, b{50.f, 3.f}, c{50.f, 40.5f}, d{4.5f, 40.5f};
  const struct {
    const char* name;
    std::vector<Tri> triangles;
    size_t rects;  // after joining; 0: no more than before
  } cases[] = {
      {"an upright square's halves", {{a, b, c}, {a, c, d}}, 1},
      {"the same, the other way round", {{a, c, d}, {a, b, c}}, 1},
      {"a slanted quad's halves, one span a row", {{{10, 2}, {40, 2}, {68, 30}}, {{10, 2}, {68, 30}, {38, 30}}}, 28},
      {"overlapping triangles", {{{3, 3}, {40, 5}, {20, 44}}, {{10, 1}, {60, 20}, {5, 30}}}, 0},
      {"apart on the same rows", {{{2, 4}, {14, 4}, {2, 30}}, {{30, 10}, {60, 4}, {50, 44}}}, 0},
      {"a gap of rows between", {{a, b, {50.f, 12.f}}, {{4.5f, 30.f}, {50.f, 30.f}, c}}, 0},
  };
  for (const auto& k : cases) {
    std::vector<SDL_FRect> spans;
    for (const Tri& t : k.triangles) AppendTriangleSpans(t.data(), W, H, spans);
    // A rect of many rows among them is kept whole.
    spans.push_back({0, 45, 10, 3});
    const std::vector<bool> before = Covered(spans);
    const size_t count = spans.size();
    CoalesceSpans(spans);
    EXPECT_EQ(Covered(spans), before) << k.name;
    if (k.rects) EXPECT_EQ(spans.size(), k.rects + 1) << k.name;
    else EXPECT_LE(spans.size(), count) << k.name;
    for (size_t i = 0; i < spans.size(); ++i)
      for (size_t j = i + 1; j < spans.size(); ++j) {
        const SDL_FRect &p = spans[i], &q = spans[j];
        const bool overlap = p.x < q.x + q.w && q.x < p.x + p.w && p.y < q.y + q.h && q.y < p.y + p.h;
        EXPECT_FALSE(overlap) << k.name << ": rects " << i << " and " << j;
      }
  }
}

}  // namespace
