/*
 * Records drawing as a list of commands that can be compared with another list, copied between
 * lists and issued to the renderer later. Rects, vertices and indices lie in arrays shared by the
 * commands, which refer to them by offset, so the arrays may grow and move while recording.
 * Textures are compared by a serial number instead of their address. IssueNow is the one place
 * that draws, and it sets the renderer and texture state a command needs before drawing it.
 */
#include "platform/frontend/sdl/draw_list.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine::sdl {

namespace {

// Grows `box` by what a rect may touch: the renderer truncates places and
// sizes, and a fill is at least a pixel wide.
void Include(PixelBox& box, bool& any, float x0, float y0, float x1, float y1) {
  // A span from 10.2 to 20.5 becomes 9 to 23.
  const PixelBox b{static_cast<int>(std::floor(x0)) - 1, static_cast<int>(std::floor(y0)) - 1,
                   static_cast<int>(std::ceil(x1)) + 2, static_cast<int>(std::ceil(y1)) + 2};
  Unite(box, any, b);
}

bool SameColor(SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

bool SameRect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Compares bytes, so 0 and -0 differ: two equal rects may be reported as changed, but different
// ones do not pass as the same.
bool SameFRect(const SDL_FRect& a, const SDL_FRect& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class T>
bool SameRange(const std::vector<T>& a, uint32_t af, const std::vector<T>& b, uint32_t bf, uint32_t n) {
  // The zero test comes first because an empty vector may have a null data pointer, which memcmp
  // must not be given.
  return n == 0 || std::memcmp(a.data() + af, b.data() + bf, n * sizeof(T)) == 0;
}

// Shared by all lists. The first serial handed out is 1, which leaves 0 to mean no texture.
uintptr_t g_lastSerial = 0;

}  // namespace

bool DrawCommand::clipsExactly() const {
  switch (kind) {
    case Kind::Fill: return true;
    // An unscaled copy qualifies: a 64 by 32 source drawn 64 by 32 passes, drawn 65 wide it does
    // not.
    case Kind::Copy: return dst.w == static_cast<float>(src.w) && dst.h == static_cast<float>(src.h);
    case Kind::Geometry: return texture == nullptr;
  }
  return false;
}

PixelBox DrawList::BoxOf(const SDL_FRect* rects, int count) {
  PixelBox box;
  bool any = false;
  for (int i = 0; i < count; ++i) {
    const SDL_FRect& r = rects[i];
    // A rect 0.25 wide at x = 5 is taken as 5 to 6, which Include widens to 4 to 8.
    Include(box, any, r.x, r.y, r.x + std::max(r.w, 1.f), r.y + std::max(r.h, 1.f));
  }
  return box;
}

PixelBox DrawList::BoxOf(const SDL_Vertex* vertices, int count) {
  PixelBox box;
  bool any = false;
  // Each corner is added as a point; triangles lie within the bounds of their corners, so the box
  // covers them.
  for (int i = 0; i < count; ++i) Include(box, any, vertices[i].position.x, vertices[i].position.y,
                                          vertices[i].position.x, vertices[i].position.y);
  return box;
}

uintptr_t DrawList::SerialOf(SDL_Texture* texture) {
  if (!texture) return 0;
  // The number lives in the texture's user data, so nothing else may use that slot. A new texture
  // created at a freed one's address starts with an empty slot and gets a new serial, so it is not
  // mistaken for the old one.
  if (void* data = SDL_GetTextureUserData(texture)) return reinterpret_cast<uintptr_t>(data);
  const uintptr_t serial = ++g_lastSerial;
  SDL_SetTextureUserData(texture, reinterpret_cast<void*>(serial));
  return serial;
}

void DrawList::Clear() {
  // The arrays are emptied together because the commands hold offsets into the others.
  commands_.clear();
  rects_.clear();
  vertices_.clear();
  indices_.clear();
  uiStart_ = 0;
}

void DrawList::AddFill(const SDL_FRect* rects, int count, SDL_Color color, SDL_BlendMode blend) {
  if (count <= 0) return;
  DrawCommand c;
  c.kind = DrawCommand::Kind::Fill;
  c.blend = blend;
  c.color = color;
  // Taken before the insert below, when the size is still the offset of the first new rect.
  c.first = static_cast<uint32_t>(rects_.size());
  c.count = static_cast<uint32_t>(count);
  c.box = BoxOf(rects, count);
  rects_.insert(rects_.end(), rects, rects + count);
  commands_.push_back(c);
}

void DrawList::AddCopy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color mod,
                       SDL_BlendMode blend) {
  DrawCommand c;
  c.kind = DrawCommand::Kind::Copy;
  c.blend = blend;
  c.color = mod;
  c.texture = texture;
  c.serial = SerialOf(texture);
  c.src = src;
  c.dst = dst;
  bool any = false;
  Include(c.box, any, dst.x, dst.y, dst.x + dst.w, dst.y + dst.h);
  commands_.push_back(c);
}

void DrawList::AddGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int count, const int* indices,
                           int indexCount, SDL_BlendMode blend) {
  if (count <= 0) return;
  DrawCommand c;
  c.kind = DrawCommand::Kind::Geometry;
  c.blend = blend;
  c.texture = texture;
  c.serial = SerialOf(texture);
  if (texture) {
    // The modulation the last copy of this texture before it set, as
    // drawing at once would have found it; else the texture's own.
    auto last = std::find_if(commands_.rbegin(), commands_.rend(), [texture](const DrawCommand& d) {
      return d.kind == DrawCommand::Kind::Copy && d.texture == texture;
    });
    if (last != commands_.rend()) {
      // A recorded copy has not touched the texture yet, so asking SDL here would give a
      // modulation older than that copy's.
      c.color = last->color;
    } else {
      SDL_GetTextureColorMod(texture, &c.color.r, &c.color.g, &c.color.b);
      SDL_GetTextureAlphaMod(texture, &c.color.a);
    }
    // For a textured shape the texture's own blend mode replaces the argument, which counts only
    // without a texture.
    SDL_GetTextureBlendMode(texture, &c.blend);
  }
  c.first = static_cast<uint32_t>(vertices_.size());
  c.count = static_cast<uint32_t>(count);
  c.indexFirst = static_cast<uint32_t>(indices_.size());
  // Without indices the count is zero whatever was passed; Issue then hands over a null pointer
  // and SDL takes the vertices in order.
  c.indexCount = indices ? static_cast<uint32_t>(indexCount) : 0;
  c.box = BoxOf(vertices, count);
  vertices_.insert(vertices_.end(), vertices, vertices + count);
  if (indices) indices_.insert(indices_.end(), indices, indices + indexCount);
  commands_.push_back(c);
}

void DrawList::AddFrom(const DrawList& from, size_t index) {
  // A copy, since its offsets are rewritten for this list. The source must be another list: a
  // vector may not insert a range of itself.
  DrawCommand c = from.commands_[index];
  switch (c.kind) {
    case DrawCommand::Kind::Fill:
      rects_.insert(rects_.end(), from.rects_.begin() + c.first, from.rects_.begin() + c.first + c.count);
      // With 10 rects here and 3 copied in, the size is 13 and the command starts at 10. Geometry
      // does the same for its vertices and indices.
      c.first = static_cast<uint32_t>(rects_.size() - c.count);
      break;
    case DrawCommand::Kind::Copy: break;
    case DrawCommand::Kind::Geometry:
      vertices_.insert(vertices_.end(), from.vertices_.begin() + c.first, from.vertices_.begin() + c.first + c.count);
      c.first = static_cast<uint32_t>(vertices_.size() - c.count);
      indices_.insert(indices_.end(), from.indices_.begin() + c.indexFirst,
                      from.indices_.begin() + c.indexFirst + c.indexCount);
      c.indexFirst = static_cast<uint32_t>(indices_.size() - c.indexCount);
      break;
  }
  commands_.push_back(c);
}

void DrawList::Issue(SDL_Renderer* renderer, size_t index) const {
  const DrawCommand& c = commands_[index];
  // The offset counts rects for a fill and vertices for geometry; IssueNow reads the array that
  // fits the kind.
  IssueNow(renderer, c, rects_.data() + c.first, vertices_.data() + c.first,
           c.indexCount ? indices_.data() + c.indexFirst : nullptr);
}

bool DrawList::SameAs(const DrawList& other) const {
  if (commands_.size() != other.commands_.size()) return false;
  // Order matters: the same commands in another order make a different list.
  for (size_t i = 0; i < commands_.size(); ++i)
    if (!SameCommand(i, other, i)) return false;
  return true;
}

bool DrawList::SameCommand(size_t i, const DrawList& other, size_t j) const {
  const DrawCommand& a = commands_[i];
  const DrawCommand& b = other.commands_[j];
  // Offsets are left out on purpose, as equal data may lie at different places in the two lists.
  // The box is derived from the data compared below.
  if (a.kind != b.kind || a.blend != b.blend || !SameColor(a.color, b.color) || a.serial != b.serial ||
      a.count != b.count || a.indexCount != b.indexCount)
    return false;
  switch (a.kind) {
    case DrawCommand::Kind::Fill: return SameRange(rects_, a.first, other.rects_, b.first, a.count);
    case DrawCommand::Kind::Copy: return SameRect(a.src, b.src) && SameFRect(a.dst, b.dst);
    case DrawCommand::Kind::Geometry:
      return SameRange(vertices_, a.first, other.vertices_, b.first, a.count) &&
             SameRange(indices_, a.indexFirst, other.indices_, b.indexFirst, a.indexCount);
  }
  return false;
}

bool DrawList::PlacedAlike(size_t index, int width, int height) const {
  const DrawCommand& c = commands_[index];
  // Cutting off a fraction goes toward zero: 6.5 becomes 6, but the same place moved 10 to the
  // left, -3.5, becomes -3 and not -4. Whole negative numbers have no fraction to lose.
  auto fine = [](float v) { return v >= 0 || v == std::floor(v); };
  switch (c.kind) {
    case DrawCommand::Kind::Fill:
      for (uint32_t i = 0; i < c.count; ++i)
        if (!fine(rects_[c.first + i].x) || !fine(rects_[c.first + i].y)) return false;
      return true;
    case DrawCommand::Kind::Copy:
      if (!fine(c.dst.x) || !fine(c.dst.y)) return false;
      // A scaled copy passes only when it lies wholly inside width by height, so that no edge cuts
      // it.
      return c.clipsExactly() || (c.dst.x >= 0 && c.dst.y >= 0 && c.dst.x + c.dst.w <= static_cast<float>(width) &&
                                  c.dst.y + c.dst.h <= static_cast<float>(height));
    case DrawCommand::Kind::Geometry:
      for (uint32_t i = 0; i < c.count; ++i)
        if (!fine(vertices_[c.first + i].position.x) || !fine(vertices_[c.first + i].position.y)) return false;
      return true;
  }
  return false;
}

void IssueNow(SDL_Renderer* renderer, const DrawCommand& c, const SDL_FRect* rects, const SDL_Vertex* vertices,
              const int* indices) {
  switch (c.kind) {
    case DrawCommand::Kind::Fill:
      // Blend mode and colour are renderer state left over from earlier drawing, so they are set
      // for each fill.
      SDL_SetRenderDrawBlendMode(renderer, c.blend);
      SDL_SetRenderDrawColor(renderer, c.color.r, c.color.g, c.color.b, c.color.a);
      SDL_RenderFillRectsF(renderer, rects, static_cast<int>(c.count));
      return;
    case DrawCommand::Kind::Copy: {
      // The modulation is not put back, unlike the blend mode below; AddGeometry may later read it
      // from the texture.
      SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
      SDL_SetTextureAlphaMod(c.texture, c.color.a);
      // The renderer takes the blend mode the texture has when the copy is
      // queued; the texture keeps its own.
      SDL_BlendMode own = SDL_BLENDMODE_NONE;
      SDL_GetTextureBlendMode(c.texture, &own);
      if (own != c.blend) SDL_SetTextureBlendMode(c.texture, c.blend);
      SDL_RenderCopyF(renderer, c.texture, &c.src, &c.dst);
      if (own != c.blend) SDL_SetTextureBlendMode(c.texture, own);
      return;
    }
    case DrawCommand::Kind::Geometry:
      if (c.texture) {
        SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
        SDL_SetTextureAlphaMod(c.texture, c.color.a);
        // This is the mode AddGeometry read from the texture, so it is not restored afterwards.
        SDL_SetTextureBlendMode(c.texture, c.blend);
      } else {
        // The vertices carry the colours, so no draw colour is set.
        SDL_SetRenderDrawBlendMode(renderer, c.blend);
      }
      SDL_RenderGeometry(renderer, c.texture, vertices, static_cast<int>(c.count), indices,
                         static_cast<int>(c.indexCount));
      return;
  }
}

}  // namespace engine::sdl
