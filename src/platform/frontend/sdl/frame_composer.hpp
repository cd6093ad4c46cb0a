// Issues a frame recorded in a DrawList (the world, then the screen
// controls) so that the software renderer fills as few pixels as it can,
// with the same pixels as issuing every command in order:
//
// - The cover: among the screen controls, the largest copy or fill drawn
//   without blending (a popup's panel, whose opaque middle is copied
//   without blending) that hides at least an eighth of the view.
// - What is drawn before the cover is drawn only around it: a command
//   wholly under it is skipped, one partly under it is clipped to the
//   bands around it (when clipping draws exactly its pixels there, else it
//   is drawn whole, and the cover hides the rest).
// - The cover and everything drawn after it that reaches into it compose
//   onto the cover's opaque pixels only, so what the cover's rect shows
//   depends on those commands alone. Once they are the same two frames
//   running, they are drawn into a texture of the view's size and the
//   cover's rect is copied from there, without blending, while they stay
//   the same; their parts outside the rect are drawn clipped around it.
//   (This serves when the rest of the view cannot come from the cache, as
//   below.) Commands that come or go, or another rect, draw the frame
//   directly again.
// - While the group keeps as many commands over the same rect, the whole
//   frame comes from that texture: drawn into it whole once, then only
//   inside the box of what changed since the frame before (a text, a tint
//   in the panel; the world or a bar beside it), drawn clipped there, and
//   copied from it whole. Outside the cover's rect what is compared is what
//   each command draws there: a fill's rects and a triangle list's
//   triangles wholly inside it are left out (those triangles as a gap, so
//   neighbours stay neighbours: the renderer draws two triangles making a
//   rect as one, and a triangle beside a change counts as changed).
//
// Other renderers draw the list as recorded.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/frontend/sdl/draw_list.hpp"

namespace engine::sdl {

class FrameComposer {
 public:
  // `compose` false: every list is drawn as recorded.
  FrameComposer(SDL_Renderer* renderer, bool compose);
  ~FrameComposer();
  FrameComposer(const FrameComposer&) = delete;
  FrameComposer& operator=(const FrameComposer&) = delete;

  // Draws `list` into the current viewport of `width` x `height` pixels,
  // in the renderer's `pixelFormat` (the cache texture has it).
  // `fillsOutput`: the viewport is the renderer's whole output, so the cache
  // (a texture of the view's size) places and clips every command as the
  // output does; otherwise only commands that fit it alike are cached
  // (DrawList::PlacedAlike).
  void Submit(const DrawList& list, int width, int height, Uint32 pixelFormat, bool fillsOutput);

  // False on other renderers than the software one: the list is drawn as
  // recorded.
  bool composes() const { return software_; }

  struct Stats {
    int64_t frames = 0;
    int64_t fromCache = 0;  // frames whose cover's rect came from the cache
    int64_t viewFromCache = 0;  // frames wholly from the cache
    int64_t damageDraws = 0;    // of those, frames whose changes outside the cover were drawn into it
    int64_t cacheDraws = 0;  // times the cache was drawn anew
    int64_t skipped = 0;     // commands under the cover, not drawn
  };
  const Stats& stats() const { return stats_; }

 private:
  // The cover's index in the list and the rect it surely overwrites, or
  // false if there is none.
  bool FindCover(const DrawList& list, int width, int height, size_t& index, PixelBox& rect) const;
  // Issues command `index` clipped to the parts of the view outside `rect`
  // (and inside `limit`, if given).
  void IssueAround(const DrawList& list, size_t index, const PixelBox& rect, int width, int height,
                   const PixelBox* limit = nullptr) const;
  // Draws into the cache, which holds the last frame's view, the part
  // `damage` outside the cover's rect anew; false if that cannot be done
  // exactly (a command to clip there clips inexactly).
  // With `insideToo`, the part inside the rect too (the group changed).
  bool DrawDamage(const DrawList& list, size_t cover, const PixelBox& rect, const PixelBox& damage, bool insideToo,
                  int width, int height);
  bool MakeCache(int width, int height, Uint32 pixelFormat);
  // The group into the cache.
  bool DrawCache(const DrawList& list, int width, int height, Uint32 pixelFormat);
  // The whole frame into the cache.
  bool DrawView(const DrawList& list, size_t cover, const PixelBox& rect, int width, int height, Uint32 pixelFormat);
  // Everything drawn in order; the cover's rect from the cache if
  // `coverFromCache`.
  void IssueFrame(const DrawList& list, size_t cover, const PixelBox& rect, int width, int height,
                  bool coverFromCache);
  // What command `index` draws outside `rect`, as words to compare; with
  // `pixelPlaces`, rects as the whole pixels the renderer draws them at.
  void AppendOutside(const DrawList& list, size_t index, const PixelBox& rect, bool pixelPlaces);

  SDL_Renderer* renderer_;
  bool software_ = false;
  // The cover and what reaches into it, this frame and the last.
  DrawList group_, previous_;
  PixelBox previousRect_;
  int previousW_ = 0, previousH_ = 0;
  std::vector<size_t> members_;
  SDL_Texture* cache_ = nullptr;
  int cacheW_ = 0, cacheH_ = 0;
  Uint32 cacheFormat_ = 0;
  bool cacheHoldsPrevious_ = false;
  // What shows outside the cover, this frame and the last: words to
  // compare, in items (a command's state, a rect, a triangle, a gap) with
  // the pixels each may touch.
  struct Outside {
    struct Item {
      uint32_t at, size;
      PixelBox box;
    };
    std::vector<uint32_t> words;
    std::vector<Item> items;
    void Clear();
    bool SameItem(size_t i, const Outside& other, size_t j) const;
    // The box of what differs from `before` (what it drew and what this
    // draws), empty when nothing does.
    PixelBox Damage(const Outside& before) const;
  };
  Outside outside_, previousOutside_;
  // Whether the cache holds the last frame's whole view.
  bool cacheHoldsView_ = false;
  Stats stats_;
};

}  // namespace engine::sdl
