/*
 * Draws a model's active shapes into a small square RGBA picture, and writes such pixels to a PNG
 * file. The shapes are drawn enlarged by a software renderer into an off-screen surface, with the
 * projection fitted to their corners, then averaged down to the asked size. The outline comes last
 * because it grows from the alpha of the final-size pixels. Failure shows in the results: an empty
 * vector for a picture, a non-empty message for a file.
 */
#include "platform/frontend/sdl/icon_renderer.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/core/game_object.hpp"
#include "platform/core/math.hpp"
#include "platform/core/transform.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/font_library.hpp"
#include "platform/frontend/sdl/png_file.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/frontend/sdl/world_painter.hpp"
#include "platform/world/shape.hpp"

namespace engine::sdl {

namespace {

// Per side, so 16 samples make one pixel: a 128 pixel icon is drawn at 512 x 512.
constexpr int kSupersample = 4;
constexpr float kFieldOfView = 18;  // narrow: little perspective, as a product shot
// The rest is margin, and the outline must fit in it: at 100 pixels the item spans 84, leaving 8
// on either side for a band about 3 wide.
constexpr float kFill = 0.84f;      // of the picture's side
constexpr float kOutline = 0.028f;  // of the picture's side
constexpr float kPitch = -22, kYaw = 32;

// World positions of the corners of each shape's size box. The bits of i pick the signs: i = 5
// gives +x, -y, +z.
std::vector<Vector3> Corners(const std::vector<Shape*>& shapes) {
  std::vector<Vector3> out;
  for (const Shape* shape : shapes) {
    Matrix4x4 m = shape->localToWorldMatrix();
    Vector3 h = shape->size * 0.5f;
    for (int i = 0; i < 8; ++i)
      out.push_back(m.MultiplyPoint3x4({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z}));
  }
  return out;
}

// A projection whose picture holds every corner, centred.
Matrix4x4 Framing(const std::vector<Vector3>& corners, const Matrix4x4& view, const Matrix4x4& projection) {
  // Inverted limits, so the first corner sets all four. The corners must lie in front of the eye,
  // or the divide by w would mirror them.
  float x0 = std::numeric_limits<float>::max(), y0 = x0, x1 = -x0, y1 = -x0;
  for (const Vector3& c : corners) {
    Vector3 v = view.MultiplyPoint3x4(c);
    Vector4 clip = projection.Multiply({v.x, v.y, v.z, 1});
    float x = clip.x / clip.w, y = clip.y / clip.w;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // The visible range is 2 wide, hence the 2. One scale for both axes keeps the proportions: if x,
  // the wider, runs from -0.2 to 0.6, k is 1.68 / 0.8 = 2.1 and the edges land at -0.84 and 0.84.
  float k = 2 * kFill / std::max(x1 - x0, y1 - y0);
  float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  // x' = k (x/w - cx) after the divide: rows x and y become k (row - c * row w).
  Matrix4x4 out = projection;
  // The depth and w rows stay as they were, so fitting the picture does not change which shape is
  // in front.
  for (int col = 0; col < 4; ++col) {
    out.m[col][0] = k * (projection.m[col][0] - cx * projection.m[col][3]);
    out.m[col][1] = k * (projection.m[col][1] - cy * projection.m[col][3]);
  }
  return out;
}

// Box filter of the supersampled picture (ARGB words) into RGBA bytes.
std::vector<uint8_t> Downsample(const SDL_Surface* big, int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
  const int n = kSupersample * kSupersample;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint32_t r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSupersample; ++sy) {
        // Rows are stepped in bytes by the pitch, which may exceed the width times four.
        auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(big->pixels) +
                                                      (y * kSupersample + sy) * big->pitch);
        for (int sx = 0; sx < kSupersample; ++sx) {
          uint32_t p = row[x * kSupersample + sx];
          uint32_t pa = p >> 24;
          a += pa;
          // Weighting by alpha keeps clear black samples from darkening the edges: 4 opaque white
          // samples of 16 give alpha 63 and still pure white. The largest sum, 16 * 255 * 255,
          // fits in 32 bits.
          r += ((p >> 16) & 0xff) * pa, g += ((p >> 8) & 0xff) * pa, b += (p & 0xff) * pa;
        }
      }
      uint8_t* px = &out[(static_cast<size_t>(y) * size + x) * 4];
      px[3] = static_cast<uint8_t>(a / n);
      // A wholly clear pixel keeps its zeros, which also avoids dividing by zero.
      if (a > 0) px[0] = static_cast<uint8_t>(r / a), px[1] = static_cast<uint8_t>(g / a), px[2] = static_cast<uint8_t>(b / a);
    }
  return out;
}

// A light band around the silhouette, under the item.
void Outline(std::vector<uint8_t>& rgba, int size) {
  // In pixels: 2.8 at size 100, while at size 32 the computed 0.9 is raised to 1.5 so the band
  // stays visible.
  const float radius = std::max(1.5f, kOutline * static_cast<float>(size));
  const int reach = static_cast<int>(std::ceil(radius)) + 1;
  // Copied first because the loop below writes alpha back into the picture; reading it there would
  // grow the band from pixels already outlined.
  std::vector<float> alpha(static_cast<size_t>(size) * size);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[i * 4 + 3] / 255.f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float ring = 0;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= size || sy >= size) continue;
          float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
          // Full inside the radius with a soft edge one pixel wide: for radius 2.8, distance 2
          // gives 1, distance 3 gives 0.3 and distance 4 gives 0.
          float cover = std::clamp(radius + 0.5f - d, 0.f, 1.f);
          ring = std::max(ring, alpha[static_cast<size_t>(sy) * size + sx] * cover);
        }
      uint8_t* px = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      float a = px[3] / 255.f;
      // The item composed over the band: an opaque pixel is unchanged, one of alpha 0.5 beside a
      // full ring becomes 0.975.
      float outA = a + ring * 0.95f * (1 - a);
      if (outA <= 0) continue;
      for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>(std::lround((px[c] * a + 250.f * ring * 0.95f * (1 - a)) / outA));
      px[3] = static_cast<uint8_t>(std::lround(outA * 255));
    }
}

}  // namespace

std::vector<uint8_t> RenderIcon(const GameObject& model, int size) {
  std::vector<Shape*> shapes;
  for (Shape* s : model.GetComponentsInChildren<Shape>(false))
    if (s->IsActiveAndEnabled()) shapes.push_back(s);
  if (shapes.empty() || size < 1) return {};

  const int big = size * kSupersample;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, big, big, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  if (!renderer) {
    if (surface) SDL_FreeSurface(surface);
    return {};
  }
  // Cleared to zero alpha, since the outline takes the silhouette from alpha.
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
  SDL_RenderClear(renderer);

  std::vector<Vector3> corners = Corners(shapes);
  Vector3 lo = corners.front(), hi = corners.front();
  for (const Vector3& c : corners) {
    lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
    hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
  }
  Vector3 centre = (lo + hi) * 0.5f;
  // Radius of a sphere around the bounding box; the minimum keeps the eye off the centre when the
  // box has no extent.
  float radius = std::max((hi - lo).Magnitude() * 0.5f, 1e-3f);
  Quaternion turn = Quaternion::Euler(kPitch, kYaw, 0);
  // Where that sphere just fits the view cone, plus a tenth. The 360 halves the angle while
  // converting to radians: radius 1 gives about 7.0, and the near and far planes at 0.7 and 28
  // enclose the sphere.
  float distance = radius / std::sin(kFieldOfView * 3.14159265f / 360.f) * 1.1f;
  // The eye looks down its own negative z, so the centre lands at (0, 0, -distance) in view space.
  Vector3 eye = centre - (turn * Vector3{0, 0, -1}) * distance;
  Matrix4x4 view = Matrix4x4::TRS(eye, turn, Vector3::One()).Inverse();
  Matrix4x4 projection = Framing(corners, view, Matrix4x4::Perspective(kFieldOfView, 1, distance * 0.1f, distance * 4));

  FontLibrary fonts;
  TextPainter text(renderer, fonts);
  WorldPainter painter(text);
  painter.DrawShapes(DrawTarget(renderer, big, big), shapes, view, projection);
  // SDL may batch draw calls; presenting flushes them into the surface before its pixels are read.
  SDL_RenderPresent(renderer);

  std::vector<uint8_t> rgba = Downsample(surface, size);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  Outline(rgba, size);
  return rgba;
}

// Returns an empty string on success, else the reason.
std::string WritePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba) {
  if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * height * 4)
    return "pixels do not match a " + std::to_string(width) + "x" + std::to_string(height) + " picture";
  // The surface borrows the vector's pixels without copying or freeing them, so `rgba` must
  // outlive it. RGBA32 names the byte order in memory, whatever the machine's endianness.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba.data()), width, height, 32,
                                                            width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return std::string("cannot hold the picture: ") + SDL_GetError();
  std::string error;
  if (auto saved = SavePng(surface, file); !saved) error = saved.error();
  SDL_FreeSurface(surface);
  return error;
}

}  // namespace engine::sdl
