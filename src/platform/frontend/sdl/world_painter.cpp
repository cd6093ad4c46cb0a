/*
 * Turns the camera's view of the scene into filled triangles and texts on a draw target. Shapes
 * become lit, clipped screen triangles in triangles_, which are sorted by depth and then handed on
 * in that order as geometry (vertices_) or as filled rects (spans_). At most one of those two
 * batches holds anything at a time, because the other is flushed before one is added to; that
 * keeps the painter's order, as there is no depth buffer. The member vectors are scratch space
 * reused between calls, so one painter cannot run two draws at once.
 */
#include "platform/frontend/sdl/world_painter.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/frontend/sdl/triangle_spans.hpp"
#include "platform/world/camera.hpp"
#include "platform/world/shape.hpp"
#include "platform/world/world_text.hpp"

namespace engine::sdl {

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.f;
// Ambient and diffuse add up to 1: a face square to the light shows its full colour, one turned
// away from it 0.42 of it.
constexpr float kAmbient = 0.42f;
constexpr float kDiffuse = 0.58f;

// A zero vector comes back unchanged instead of being divided by zero.
Vector3 Normalize(Vector3 v) {
  float m = v.Magnitude();
  return m > 0 ? v / m : v;
}

// From above, a little to the left and in front of the scene.
const Vector3 kLightFromWorld = Normalize({-0.35f, 0.8f, 0.5f});

Uint8 Byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// Screen-space coordinates far outside the picture overflow the software
// rasteriser's fixed point, so polygons are cut in clip space at the near
// plane and at a guard band a little wider than the screen.
constexpr float kGuard = 1.6f;

// Zero or more means inside. With w = 10 the right-hand limit is 16, so x = 12 gives 4 (kept) and
// x = 20 gives -4 (cut). The value is linear in the coordinates, which lets ClipPolygon find a
// crossing by proportion.
float PlaneDistance(const Vector4& p, int plane) {
  switch (plane) {
    case 0: return p.z + p.w;  // near
    case 1: return kGuard * p.w - p.x;
    case 2: return kGuard * p.w + p.x;
    case 3: return kGuard * p.w - p.y;
    default: return kGuard * p.w + p.y;
  }
}

Vector4 Mix(const Vector4& a, const Vector4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Sutherland-Hodgman against the five planes; returns the point count (a
// triangle grows by at most one point per plane).
int ClipPolygon(Vector4* points, int count) {
  // Three corners plus one for each of five planes makes 8; the caller's array needs the same
  // room, since the result is written back into it.
  Vector4 scratch[8];
  for (int plane = 0; plane < 5 && count > 0; ++plane) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
      const Vector4& a = points[i];
      const Vector4& b = points[(i + 1) % count];
      float da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) scratch[n++] = a;
      // The signs differ here, so the divisor cannot be zero. With da = 3 and db = -1 the cut lies
      // at 3 / 4 of the way from a to b.
      if ((da >= 0) != (db >= 0)) scratch[n++] = Mix(a, b, da / (da - db));
    }
    for (int i = 0; i < n; ++i) points[i] = scratch[i];
    count = n;
  }
  return count;
}

}  // namespace

// The reference points into the cache and holds until a later miss clears it, so use one mesh
// before asking for the next. Sizes are compared exactly; any change of size makes a new mesh.
const Mesh& WorldPainter::MeshFor(int type, Vector3 size) {
  MeshKey key{type, size.x, size.y, size.z};
  auto it = meshes_.find(key);
  if (it == meshes_.end()) {
    if (meshes_.size() > 256) meshes_.clear();  // shapes whose size is animated
    it = meshes_.emplace(key, MakePrimitiveMesh(static_cast<PrimitiveType>(type), size)).first;
  }
  return it->second;
}

bool WorldPainter::Draw(const DrawTarget& target) {
  Camera* camera = Camera::main();
  lastTriangles_ = 0;
  if (!camera) return false;
  target.FillRect(0, 0, static_cast<float>(target.width()), static_cast<float>(target.height()),
                  Color{camera->backgroundColor.r, camera->backgroundColor.g, camera->backgroundColor.b, 1});
  // Shapes go first, so the texts lie over all of them whatever their depth.
  DrawShapes(target, GameObject::FindObjectsOfType<Shape>(), camera->worldToCameraMatrix(),
             camera->projectionMatrix());
  DrawTexts(*camera, target);
  return true;
}

void WorldPainter::DrawShapes(const DrawTarget& target, const std::vector<Shape*>& shapes, const Matrix4x4& view,
                              const Matrix4x4& projection) {
  triangles_.clear();
  // Normals are computed in view space, so the light is brought there too.
  Vector3 light = Normalize(view.MultiplyVector(kLightFromWorld));
  const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
  bool blended = false;

  auto toScreen = [&](const Vector4& clip, SDL_Color c) {
    // Perspective division, then -1..1 is mapped to pixels with y turned downwards. On an 800 x
    // 600 target, x = y = 5 with w = 10 lands at (600, 150).
    float iw = clip.w != 0 ? 1.f / clip.w : 0;
    return SDL_Vertex{SDL_FPoint{(clip.x * iw + 1) * 0.5f * w, (1 - clip.y * iw) * 0.5f * h}, c, SDL_FPoint{0, 0}};
  };

  std::vector<Vector3> viewPoints;
  for (Shape* shape : shapes) {
    if (!shape->IsActiveAndEnabled() || shape->color.a <= 0) continue;
    const Mesh& mesh = MeshFor(static_cast<int>(shape->type), shape->size);
    Matrix4x4 toView = view * shape->localToWorldMatrix();
    viewPoints.resize(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) viewPoints[i] = toView.MultiplyPoint3x4(mesh.vertices[i]);
    // A mirrored transform turns the winding inside out.
    Vector3 ax = toView.MultiplyVector({1, 0, 0}), ay = toView.MultiplyVector({0, 1, 0}),
            az = toView.MultiplyVector({0, 0, 1});
    // The sign covers the view and the shape's transform together: a mirror in one flips it, a
    // mirror in both cancels out.
    bool mirrored = Vector3::Dot(Vector3::Cross(ax, ay), az) < 0;
    if (shape->color.a < 1) blended = true;

    for (const auto& t : mesh.triangles) {
      Vector3 p[3] = {viewPoints[t[0]], viewPoints[t[1]], viewPoints[t[2]]};
      if (mirrored) std::swap(p[1], p[2]);
      // The test below also drops edge-on faces and triangles without area, whose normal is zero.
      Vector3 n = Vector3::Cross(p[1] - p[0], p[2] - p[0]);
      if (Vector3::Dot(n, p[0]) >= 0) continue;  // faces away from the eye at the origin
      float shade = kAmbient + kDiffuse * std::max(0.f, Vector3::Dot(Normalize(n), light));
      SDL_Color c{Byte(shape->color.r * shade), Byte(shape->color.g * shade), Byte(shape->color.b * shade),
                  Byte(shape->color.a)};
      Vector4 clipped[8];
      for (int k = 0; k < 3; ++k) clipped[k] = projection.Multiply({p[k].x, p[k].y, p[k].z, 1});
      int count = ClipPolygon(clipped, 3);
      // Fans the convex polygon out from its first corner: five points give 0-1-2, 0-2-3 and
      // 0-3-4, and fewer than three give nothing.
      for (int k = 1; k + 1 < count; ++k) {
        // Far to near by the farthest corner (w is the distance in front): a
        // floor under the feet then goes before the legs standing on it.
        float depth = std::max({clipped[0].w, clipped[k].w, clipped[k + 1].w});
        triangles_.push_back({depth, {toScreen(clipped[0], c), toScreen(clipped[k], c), toScreen(clipped[k + 1], c)}});
      }
    }
  }
  // Equal depths may come out in any order. Halves of a face that end up apart are still drawn,
  // one by one, by Submit.
  std::sort(triangles_.begin(), triangles_.end(),
            [](const Triangle& a, const Triangle& b) { return a.depth > b.depth; });
  lastTriangles_ = triangles_.size();
  SDL_RendererInfo info{};
  // If the query fails, everything goes as geometry.
  const bool software = SDL_GetRendererInfo(target.renderer(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  Submit(target, blended, software);
}

void WorldPainter::Submit(const DrawTarget& target, bool blended, bool spans) {
  // Below this many pixels a triangle's set-up outweighs its pixels.
  constexpr float kSpanArea = 600;
  vertices_.clear();
  spans_.clear();
  auto sameColour = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
  for (size_t i = 0; i < triangles_.size(); ++i) {
    const SDL_Vertex* v = triangles_[i].v;
    const SDL_Color c = v[0].color;
    const SDL_FPoint corners[3] = {v[0].position, v[1].position, v[2].position};
    // A face seen square on (a box's front) comes as the two halves of an
    // upright rectangle, next to each other in depth order: one rect,
    // whatever its size.
    if (spans && c.a == 255 && i + 1 < triangles_.size() && sameColour(triangles_[i + 1].v[0].color, c)) {
      const SDL_Vertex* n = triangles_[i + 1].v;
      const SDL_FPoint other[3] = {n[0].position, n[1].position, n[2].position};
      SDL_FRect rect;
      // A match uses up both triangles, even when the rect is empty, since neither then covers a
      // pixel of the target.
      if (UprightRectangle(corners, other, target.width(), target.height(), rect)) {
        if (rect.w > 0 && rect.h > 0) {
          FlushGeometry(target, blended);
          // FlushSpans paints with spanColor_, so the old colour's spans must go out before it
          // changes. Alpha needs no comparison: spans are all opaque.
          if (c.r != spanColor_.r || c.g != spanColor_.g || c.b != spanColor_.b) FlushSpans(target);
          spanColor_ = c;
          spans_.push_back(rect);
        }
        ++i;
        continue;
      }
    }
    // Half the cross product of two edges: corners (0,0), (40,0), (0,30) give 600, just enough for
    // spans.
    const float area = std::fabs((v[1].position.x - v[0].position.x) * (v[2].position.y - v[0].position.y) -
                                 (v[2].position.x - v[0].position.x) * (v[1].position.y - v[0].position.y)) * 0.5f;
    if (spans && c.a == 255 && area >= kSpanArea) {
      FlushGeometry(target, blended);
      if (c.r != spanColor_.r || c.g != spanColor_.g || c.b != spanColor_.b) FlushSpans(target);
      spanColor_ = c;
      AppendTriangleSpans(corners, target.width(), target.height(), spans_);
    } else {
      FlushSpans(target);
      vertices_.insert(vertices_.end(), v, v + 3);
    }
  }
  FlushSpans(target);
  FlushGeometry(target, blended);
}

void WorldPainter::FlushGeometry(const DrawTarget& target, bool blended) {
  if (vertices_.empty()) return;
  target.Triangles(vertices_.data(), static_cast<int>(vertices_.size()), blended);
  vertices_.clear();
}

void WorldPainter::FlushSpans(const DrawTarget& target) {
  if (spans_.empty()) return;
  // Reordering and joining are harmless here because the batch has a single opaque colour.
  CoalesceSpans(spans_);
  target.FillPixelRects(spans_.data(), static_cast<int>(spans_.size()),
                        SDL_Color{spanColor_.r, spanColor_.g, spanColor_.b, 255}, false);
  spans_.clear();
}

void WorldPainter::DrawTexts(const Camera& camera, const DrawTarget& target) {
  Matrix4x4 view = camera.worldToCameraMatrix();
  float tanHalf = std::tan(camera.fieldOfView * kDegToRad * 0.5f);
  for (WorldText* label : GameObject::FindObjectsOfType<WorldText>()) {
    if (!label->IsActiveAndEnabled() || label->text.empty() || label->color.a <= 0) continue;
    Vector3 anchor = label->transform->position();
    float depth = -view.MultiplyPoint3x4(anchor).z;
    // Drops labels behind the camera or too near, before depth is used as a divisor.
    if (depth <= camera.nearClipPlane) continue;
    Vector3 screen = camera.WorldToScreenPoint(anchor);
    // The view is 2 * depth * tanHalf world units high at this depth: at 90 degrees, depth 5 and
    // 600 pixels, that is 10 units, or 60 pixels a unit.
    float pxPerWorld = static_cast<float>(target.height()) / (2 * depth * tanHalf);
    float lineHeightPx = label->worldLineHeight() * pxPerWorld;
    if (lineHeightPx < 2) continue;
    TextStyle base{label->color, label->fontSize, false, false};
    const TextLayout& layout = text_.Layout(ParseRichText(label->text, base), 1, 0, 1);
    if (layout.lines.empty() || layout.lines.front().height <= 0) continue;
    float scale = lineHeightPx / layout.lines.front().height;
    text_.Draw(target, layout, TextBox{screen.x, screen.y, 0, 0, scale}, label->alignment);
  }
}

}  // namespace engine::sdl
