#include "platform/frontend/sdl/frame_composer.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/log.hpp"

namespace engine::sdl {

namespace {

PixelBox Clamp(PixelBox b, int width, int height) {
  b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, width), b.y1 = std::min(b.y1, height);
  return b;
}

bool SameBox(const PixelBox& a, const PixelBox& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

}  // namespace

FrameComposer::FrameComposer(SDL_Renderer* renderer, bool compose) : renderer_(renderer) {
  SDL_RendererInfo info{};
  software_ = compose && renderer && SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) &&
              SDL_RenderTargetSupported(renderer);
}

FrameComposer::~FrameComposer() {
  if (cache_) SDL_DestroyTexture(cache_);
}

bool FrameComposer::FindCover(const DrawList& list, int width, int height, size_t& index, PixelBox& rect) const {
  const int64_t minArea = int64_t{width} * height / 8;
  int64_t bestArea = 0;
  for (size_t i = list.uiStart(); i < list.size(); ++i) {
    const DrawCommand& c = list[i];
    if (c.blend != SDL_BLENDMODE_NONE || c.color.a != 255) continue;
    // The rect the renderer surely writes (its rounding aside: a pixel in
    // from each side).
    PixelBox r;
    if (c.kind == DrawCommand::Kind::Copy && c.clipsExactly() && c.dst.x >= 0 && c.dst.y >= 0) {
      const int x = static_cast<int>(c.dst.x), y = static_cast<int>(c.dst.y);
      r = {x + 1, y + 1, x + c.src.w - 1, y + c.src.h - 1};
    } else if (c.kind == DrawCommand::Kind::Fill && c.count == 1) {
      const SDL_FRect& f = *list.rects(c);
      if (f.x < 0 || f.y < 0) continue;
      const int x = static_cast<int>(f.x), y = static_cast<int>(f.y);
      r = {x + 1, y + 1, x + static_cast<int>(f.w) - 1, y + static_cast<int>(f.h) - 1};
    } else {
      continue;
    }
    r = Clamp(r, width, height);
    const int64_t area = r.area();
    if (area >= minArea && area >= bestArea) index = i, rect = r, bestArea = area;
  }
  return bestArea > 0;
}

void FrameComposer::IssueAround(const DrawList& list, size_t index, const PixelBox& rect, int width,
                                int height) const {
  const PixelBox bands[4] = {{0, 0, width, rect.y0},
                             {0, rect.y1, width, height},
                             {0, rect.y0, rect.x0, rect.y1},
                             {rect.x1, rect.y0, width, rect.y1}};
  const PixelBox& box = list[index].box;
  bool clipped = false;
  for (const PixelBox& band : bands) {
    if (band.empty() || !box.Overlaps(band)) continue;
    const SDL_Rect clip{band.x0, band.y0, band.x1 - band.x0, band.y1 - band.y0};
    SDL_RenderSetClipRect(renderer_, &clip);
    clipped = true;
    list.Issue(renderer_, index);
  }
  if (clipped) SDL_RenderSetClipRect(renderer_, nullptr);
}

bool FrameComposer::MakeCache(int width, int height, Uint32 pixelFormat) {
  if (cache_ && cacheW_ == width && cacheH_ == height && cacheFormat_ == pixelFormat) return true;
  if (cache_) SDL_DestroyTexture(cache_);
  cacheHoldsPrevious_ = cacheHoldsView_ = false;
  cache_ = SDL_CreateTexture(renderer_, pixelFormat, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!cache_) {
    Log::Error(std::string("No texture for a popup's picture (drawn each frame): ") + SDL_GetError());
    software_ = false;
    return false;
  }
  SDL_SetTextureBlendMode(cache_, SDL_BLENDMODE_NONE);
  cacheW_ = width, cacheH_ = height, cacheFormat_ = pixelFormat;
  return true;
}

bool FrameComposer::DrawCache(const DrawList& list, int width, int height, Uint32 pixelFormat) {
  if (!MakeCache(width, height, pixelFormat) || SDL_SetRenderTarget(renderer_, cache_) != 0) return false;
  for (size_t i : members_) list.Issue(renderer_, i);
  SDL_SetRenderTarget(renderer_, nullptr);
  ++stats_.cacheDraws;
  return true;
}

void FrameComposer::AppendOutside(const DrawList& list, size_t index, const PixelBox& rect) {
  enum Tag : uint32_t { kCommand = 1, kRect, kTriangle, kGap, kVertices };
  const DrawCommand& c = list[index];
  auto word = [this](uint32_t w) { outside_.push_back(w); };
  auto bits = [this](const void* data, size_t bytes) {
    const size_t at = outside_.size();
    outside_.resize(at + (bytes + 3) / 4);
    std::memcpy(outside_.data() + at, data, bytes);
  };
  word(kCommand);
  word(static_cast<uint32_t>(c.kind) | static_cast<uint32_t>(c.blend) << 8);
  bits(&c.color, sizeof c.color);
  bits(&c.serial, sizeof c.serial);
  switch (c.kind) {
    case DrawCommand::Kind::Copy:
      bits(&c.src, sizeof c.src);
      bits(&c.dst, sizeof c.dst);
      return;
    case DrawCommand::Kind::Fill:
      // Each rect is filled on its own: those wholly under the cover draw
      // nothing that shows.
      for (uint32_t i = 0; i < c.count; ++i) {
        const SDL_FRect& r = list.rects(c)[i];
        if (DrawList::BoxOf(&r, 1).Inside(rect)) continue;
        word(kRect);
        bits(&r, sizeof r);
      }
      return;
    case DrawCommand::Kind::Geometry:
      if (c.texture || c.indexCount) {
        word(kVertices);
        bits(list.vertices(c), sizeof(SDL_Vertex) * c.count);
        bits(list.indices(c), sizeof(int) * c.indexCount);
        return;
      }
      // A plain triangle list: the triangles under the cover stand for a
      // gap between the others (which then are not neighbours).
      for (uint32_t i = 0; i + 2 < c.count; i += 3) {
        const SDL_Vertex* v = list.vertices(c) + i;
        if (DrawList::BoxOf(v, 3).Inside(rect)) {
          if (outside_.back() != kGap) word(kGap);
          continue;
        }
        word(kTriangle);
        bits(v, sizeof(SDL_Vertex) * 3);
      }
      return;
  }
}

void FrameComposer::IssueFrame(const DrawList& list, size_t cover, const PixelBox& rect, int width, int height,
                               bool coverFromCache) {
  for (size_t i = 0; i < list.size(); ++i) {
    const DrawCommand& c = list[i];
    if (i < cover || (coverFromCache && i > cover && c.box.Overlaps(rect))) {
      if (c.box.Inside(rect)) {
        ++stats_.skipped;
      } else if (!c.box.Overlaps(rect) || !c.clipsExactly()) {
        list.Issue(renderer_, i);  // a scaled copy under the cover's edge: the cover hides its inside
      } else {
        IssueAround(list, i, rect, width, height);
      }
      continue;
    }
    if (coverFromCache && i == cover) {
      const SDL_Rect part{rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
      SDL_RenderCopy(renderer_, cache_, &part, &part);
      IssueAround(list, i, rect, width, height);
      continue;
    }
    list.Issue(renderer_, i);
  }
}

void FrameComposer::Submit(const DrawList& list, int width, int height, Uint32 pixelFormat, bool fillsOutput) {
  ++stats_.frames;
  size_t cover = 0;
  PixelBox rect;
  if (!software_ || !FindCover(list, width, height, cover, rect)) {
    for (size_t i = 0; i < list.size(); ++i) list.Issue(renderer_, i);
    cacheHoldsPrevious_ = cacheHoldsView_ = false;
    previous_.Clear();
    previousOutside_.clear();
    if (cache_) {
      SDL_DestroyTexture(cache_);
      cache_ = nullptr;
    }
    return;
  }

  // The cover and what reaches into its rect; what shows outside it.
  group_.Clear();
  members_.clear();
  outside_.clear();
  bool cacheable = true, viewCacheable = true;
  for (size_t i = 0; i < list.size(); ++i) {
    const DrawCommand& c = list[i];
    const bool member = i == cover || (i > cover && c.box.Overlaps(rect));
    if (member) {
      members_.push_back(i);
      group_.AddFrom(list, i);
      if (!c.box.Inside(rect) && !c.clipsExactly()) cacheable = false;
      if (!fillsOutput && !list.PlacedAlike(i, width, height)) cacheable = false;
    } else if (!c.box.Inside(rect)) {
      AppendOutside(list, i, rect);
      if (!fillsOutput && !list.PlacedAlike(i, width, height)) viewCacheable = false;
    }
  }
  const bool same = cacheable && width == previousW_ && height == previousH_ && SameBox(rect, previousRect_) &&
                    group_.SameAs(previous_);
  const bool viewSame = same && viewCacheable && outside_ == previousOutside_;
  if (!same) {
    cacheHoldsPrevious_ = false;
    std::swap(previous_, group_);
    previousRect_ = rect;
    previousW_ = width, previousH_ = height;
  }
  if (!viewSame) {
    cacheHoldsView_ = false;
    std::swap(previousOutside_, outside_);
  }

  // Nothing that shows changed: the whole view, as the cache holds it.
  if (viewSame && (cacheHoldsView_ || DrawView(list, cover, rect, width, height, pixelFormat))) {
    ++stats_.fromCache;
    ++stats_.viewFromCache;
    SDL_RenderCopy(renderer_, cache_, nullptr, nullptr);
    return;
  }
  if (same && !cacheHoldsPrevious_) cacheHoldsPrevious_ = DrawCache(list, width, height, pixelFormat);
  const bool fromCache = same && cacheHoldsPrevious_;
  if (fromCache) ++stats_.fromCache;
  IssueFrame(list, cover, rect, width, height, fromCache);
}

bool FrameComposer::DrawView(const DrawList& list, size_t cover, const PixelBox& rect, int width, int height,
                             Uint32 pixelFormat) {
  if (!MakeCache(width, height, pixelFormat) || SDL_SetRenderTarget(renderer_, cache_) != 0) return false;
  IssueFrame(list, cover, rect, width, height, false);
  SDL_SetRenderTarget(renderer_, nullptr);
  ++stats_.cacheDraws;
  // The cover's rect in there is what the group draws.
  cacheHoldsView_ = cacheHoldsPrevious_ = true;
  return true;
}

}  // namespace engine::sdl
