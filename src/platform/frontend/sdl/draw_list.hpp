// A frame's drawing as a list of commands, recorded by a DrawTarget that
// has one (draw_target.hpp) and issued later in the same order
// (frame_composer.hpp decides which to issue and how). Each command is one
// renderer call as the target would have made it at once: rect fills, a
// texture copy, or triangles; it keeps the texture state it is drawn with
// (colour and alpha modulation, blend mode), so issuing it later, or again
// into another target of the same size, draws the same pixels.
//
// Coordinates are the renderer's: viewport pixels, origin top-left.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace engine::sdl {

// A pixel box, end exclusive.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool Overlaps(const PixelBox& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Inside(const PixelBox& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
  int64_t area() const { return empty() ? 0 : int64_t{x1 - x0} * (y1 - y0); }
};

// Grows `box` to hold `b`; `any` says whether `box` holds anything yet.
inline void Unite(PixelBox& box, bool& any, const PixelBox& b) {
  if (!any) {
    box = b;
    any = true;
    return;
  }
  box.x0 = std::min(box.x0, b.x0), box.y0 = std::min(box.y0, b.y0);
  box.x1 = std::max(box.x1, b.x1), box.y1 = std::max(box.y1, b.y1);
}

struct DrawCommand {
  enum class Kind : uint8_t { Fill, Copy, Geometry };
  Kind kind = Kind::Fill;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  // Fill and untextured triangles: the draw colour. Copy and textured
  // triangles: the texture's colour and alpha modulation.
  SDL_Color color{};
  SDL_Texture* texture = nullptr;
  // The texture's identity across frames (a texture made later at a freed
  // one's address has another).
  uintptr_t serial = 0;
  SDL_Rect src{};   // Copy: texture pixels
  SDL_FRect dst{};  // Copy
  uint32_t first = 0, count = 0;            // Fill: rects; Geometry: vertices
  uint32_t indexFirst = 0, indexCount = 0;  // Geometry: indices (none: a plain triangle list)
  // Every pixel the command may touch lies in here (a pixel of margin on
  // each side, whatever the renderer's rounding).
  PixelBox box;
  // Clipping the command to a rect draws exactly its pixels there: true of
  // fills, 1:1 copies and untextured triangles; a scaled copy or textured
  // triangles may sample differently once clipped.
  bool clipsExactly() const;
};

class DrawList {
 public:
  void Clear();
  size_t size() const { return commands_.size(); }
  const DrawCommand& operator[](size_t i) const { return commands_[i]; }
  const std::vector<DrawCommand>& commands() const { return commands_; }
  // A fill's rects, triangles' vertices and indices.
  const SDL_FRect* rects(const DrawCommand& fill) const { return rects_.data() + fill.first; }
  const SDL_Vertex* vertices(const DrawCommand& geometry) const { return vertices_.data() + geometry.first; }
  const int* indices(const DrawCommand& geometry) const { return indices_.data() + geometry.indexFirst; }
  // What rects or points may touch (see DrawCommand::box).
  static PixelBox BoxOf(const SDL_FRect* rects, int count);
  static PixelBox BoxOf(const SDL_Vertex* vertices, int count);
  // A copy or fill in the list whose coordinates fit a target without the
  // view's offset as they fit the view: none is negative and fractional
  // (the renderer truncates after adding the offset), and a scaled copy
  // stays inside the view (one crossing an edge takes another path).
  bool PlacedAlike(size_t index, int width, int height) const;

  void AddFill(const SDL_FRect* rects, int count, SDL_Color color, SDL_BlendMode blend);
  // `src` in texture pixels; the texture's modulation and blend mode are
  // given, not read from the texture.
  void AddCopy(SDL_Texture* texture, const SDL_Rect& src, const SDL_FRect& dst, SDL_Color mod, SDL_BlendMode blend);
  // Untextured triangles blend by `blend`; textured ones by the texture's
  // state when they would have been drawn (after the copies before them).
  void AddGeometry(SDL_Texture* texture, const SDL_Vertex* vertices, int count, const int* indices, int indexCount,
                   SDL_BlendMode blend);
  // Appends `from`'s command `index` with its vertices and rects.
  void AddFrom(const DrawList& from, size_t index);

  // Where the screen controls begin (after the world).
  void MarkUiStart() { uiStart_ = commands_.size(); }
  size_t uiStart() const { return uiStart_; }

  // Issues command `index` to the renderer (with its current clip rect).
  void Issue(SDL_Renderer* renderer, size_t index) const;
  // The same commands drawing the same pixels: kinds, states, texture
  // identities, places and vertices.
  bool SameAs(const DrawList& other) const;
  bool SameCommand(size_t i, const DrawList& other, size_t j) const;

  // The serial of a texture (given on first use).
  static uintptr_t SerialOf(SDL_Texture* texture);

 private:
  std::vector<DrawCommand> commands_;
  std::vector<SDL_FRect> rects_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<int> indices_;
  size_t uiStart_ = 0;
};

// Issues one command made from the given data at once (a target without a
// list).
void IssueNow(SDL_Renderer* renderer, const DrawCommand& command, const SDL_FRect* rects, const SDL_Vertex* vertices,
              const int* indices);

}  // namespace engine::sdl
