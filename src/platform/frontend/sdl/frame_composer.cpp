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

PixelBox Union(const PixelBox& a, const PixelBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

PixelBox Intersect(const PixelBox& a, const PixelBox& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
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

void FrameComposer::IssueAround(const DrawList& list, size_t index, const PixelBox& rect, int width, int height,
                                const PixelBox* limit) const {
  const PixelBox bands[4] = {{0, 0, width, rect.y0},
                             {0, rect.y1, width, height},
                             {0, rect.y0, rect.x0, rect.y1},
                             {rect.x1, rect.y0, width, rect.y1}};
  const PixelBox& box = list[index].box;
  bool clipped = false;
  for (PixelBox band : bands) {
    if (limit) band = Intersect(band, *limit);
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

void FrameComposer::Outside::Clear() {
  words.clear();
  items.clear();
}

namespace {

enum Tag : uint32_t { kCommand = 1, kRect, kTriangle, kGap, kVertices };

void Grow(PixelBox& box, bool& any, const PixelBox& b) {
  if (!b.empty()) Unite(box, any, b);
}

}  // namespace

bool FrameComposer::Outside::SameItem(size_t i, const Outside& other, size_t j) const {
  const Item& a = items[i];
  const Item& b = other.items[j];
  return a.size == b.size && std::memcmp(words.data() + a.at, other.words.data() + b.at, a.size * 4) == 0;
}

PixelBox FrameComposer::Outside::Damage(const Outside& before) const {
  // Commands as runs of items, each opened by its state.
  auto commands = [](const Outside& o) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < o.items.size(); ++i)
      if (o.words[o.items[i].at] == kCommand) starts.push_back(i);
    starts.push_back(o.items.size());
    return starts;
  };
  const std::vector<size_t> now = commands(*this), then = commands(before);
  const size_t n = now.size() - 1, m = then.size() - 1;
  auto sameCommand = [&](size_t a, size_t b) {
    if (now[a + 1] - now[a] != then[b + 1] - then[b]) return false;
    for (size_t k = 0; k < now[a + 1] - now[a]; ++k)
      if (!SameItem(now[a] + k, before, then[b] + k)) return false;
    return true;
  };
  size_t p = 0, q = 0;
  while (p < n && p < m && sameCommand(p, p)) ++p;
  while (q < n - p && q < m - p && sameCommand(n - 1 - q, m - 1 - q)) ++q;
  bool any = false;
  PixelBox damage;
  auto whole = [&](const Outside& o, const std::vector<size_t>& starts, size_t c) {
    for (size_t k = starts[c]; k < starts[c + 1]; ++k) Grow(damage, any, o.items[k].box);
  };
  bool matched = n == m;  // the commands in between pair up one for one
  for (size_t c = p; matched && c < n - q; ++c) matched = SameItem(now[c], before, then[c]);
  if (!matched) {
    // Commands came or went, or one's state changed: all of them.
    for (size_t k = p; k < n - q; ++k) whole(*this, now, k);
    for (size_t k = p; k < m - q; ++k) whole(before, then, k);
    return damage;
  }
  for (size_t c = p; c < n - q; ++c) {
    const size_t d = c;
    // The same command: its items that differ, between the same ones at
    // both ends. A triangle beside them may pair with another differently
    // (the renderer draws two triangles making a rect as one): it counts.
    const size_t a0 = now[c] + 1, a1 = now[c + 1], b0 = then[d] + 1, b1 = then[d + 1];
    size_t i = 0, j = 0;
    while (a0 + i < a1 && b0 + i < b1 && SameItem(a0 + i, before, b0 + i)) ++i;
    while (a0 + i + j < a1 && b0 + i + j < b1 && SameItem(a1 - 1 - j, before, b1 - 1 - j)) ++j;
    if (a0 + i == a1 && b0 + i == b1) continue;
    for (size_t k = a0 + i; k < a1 - j; ++k) Grow(damage, any, items[k].box);
    for (size_t k = b0 + i; k < b1 - j; ++k) Grow(damage, any, before.items[k].box);
    if (i > 0 && words[items[a0 + i - 1].at] == kTriangle) Grow(damage, any, items[a0 + i - 1].box);
    if (j > 0 && words[items[a1 - j].at] == kTriangle) Grow(damage, any, items[a1 - j].box);
  }
  return damage;
}

void FrameComposer::AppendOutside(const DrawList& list, size_t index, const PixelBox& rect, bool pixelPlaces) {
  const DrawCommand& c = list[index];
  std::vector<uint32_t>& words = outside_.words;
  auto item = [&](uint32_t tag) { outside_.items.push_back({static_cast<uint32_t>(words.size()), 0, {}}); words.push_back(tag); };
  auto end = [&](const PixelBox& box) {
    Outside::Item& it = outside_.items.back();
    it.size = static_cast<uint32_t>(words.size()) - it.at;
    it.box = box;
  };
  auto bits = [&](const void* data, size_t bytes) {
    const size_t at = words.size();
    words.resize(at + (bytes + 3) / 4);
    std::memcpy(words.data() + at, data, bytes);
  };
  // The renderer truncates a rect's place and size to whole pixels (a
  // fill is at least one wide), where nothing offsets the view.
  auto rectWords = [&](const SDL_FRect& r, bool fill) {
    if (!pixelPlaces) return bits(&r, sizeof r);
    const int w = static_cast<int>(r.w), h = static_cast<int>(r.h);
    const SDL_Rect p{static_cast<int>(r.x), static_cast<int>(r.y), fill ? std::max(w, 1) : w, fill ? std::max(h, 1) : h};
    bits(&p, sizeof p);
  };
  item(kCommand);
  words.push_back(static_cast<uint32_t>(c.kind) | static_cast<uint32_t>(c.blend) << 8);
  bits(&c.color, sizeof c.color);
  bits(&c.serial, sizeof c.serial);
  switch (c.kind) {
    case DrawCommand::Kind::Copy:
      bits(&c.src, sizeof c.src);
      rectWords(c.dst, false);
      return end(c.box);
    case DrawCommand::Kind::Fill:
      end(c.box);
      // Each rect is filled on its own: those wholly under the cover draw
      // nothing that shows.
      for (uint32_t i = 0; i < c.count; ++i) {
        const SDL_FRect& r = list.rects(c)[i];
        const PixelBox box = DrawList::BoxOf(&r, 1);
        if (box.Inside(rect)) continue;
        item(kRect);
        rectWords(r, true);
        end(box);
      }
      return;
    case DrawCommand::Kind::Geometry:
      if (c.texture || c.indexCount) {
        bits(list.vertices(c), sizeof(SDL_Vertex) * c.count);
        bits(list.indices(c), sizeof(int) * c.indexCount);
        return end(c.box);
      }
      end(c.box);
      // A plain triangle list: the triangles under the cover stand for a
      // gap between the others (which then are not neighbours).
      for (uint32_t i = 0; i + 2 < c.count; i += 3) {
        const SDL_Vertex* v = list.vertices(c) + i;
        const PixelBox box = DrawList::BoxOf(v, 3);
        if (box.Inside(rect)) {
          if (words[outside_.items.back().at] != kGap) {
            item(kGap);
            end({});
          }
          continue;
        }
        item(kTriangle);
        bits(v, sizeof(SDL_Vertex) * 3);
        end(box);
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
    previousOutside_.Clear();
    if (cache_) {
      SDL_DestroyTexture(cache_);
      cache_ = nullptr;
    }
    return;
  }

  // The cover and what reaches into its rect; what shows outside it.
  group_.Clear();
  members_.clear();
  outside_.Clear();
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
      AppendOutside(list, i, rect, fillsOutput);
      if (!fillsOutput && !list.PlacedAlike(i, width, height)) viewCacheable = false;
    }
  }
  // The group as the frame before drew it, command for command: the box of
  // the commands that differ.
  const bool alike = cacheable && width == previousW_ && height == previousH_ && SameBox(rect, previousRect_) &&
                     group_.size() == previous_.size();
  PixelBox groupDamage;
  bool groupChanged = false;
  for (size_t k = 0; alike && k < group_.size(); ++k) {
    if (group_.SameCommand(k, previous_, k)) continue;
    groupChanged = true;
    for (const PixelBox& b : {group_[k].box, previous_[k].box}) groupDamage = Union(groupDamage, b);
  }
  const bool same = alike && !groupChanged;
  if (!same) {
    cacheHoldsPrevious_ = false;
    std::swap(previous_, group_);
    previousRect_ = rect;
    previousW_ = width, previousH_ = height;
  }
  if (!alike) cacheHoldsView_ = false;
  PixelBox damage;
  if (alike && viewCacheable) damage = Clamp(Union(outside_.Damage(previousOutside_), groupDamage), width, height);
  std::swap(previousOutside_, outside_);
  // The group is drawn as before, or it changed in a few places: the view
  // comes from the cache, drawn anew where something changed since the
  // frame before (or whole when that cannot be done exactly).
  if (alike && viewCacheable) {
    bool drawn = cacheHoldsView_ && damage.empty();
    if (!drawn && cacheHoldsView_ && DrawDamage(list, cover, rect, damage, groupChanged, width, height)) {
      drawn = true;
      ++stats_.damageDraws;
    }
    if (!drawn) drawn = DrawView(list, cover, rect, width, height, pixelFormat);
    if (drawn) {
      ++stats_.fromCache;
      ++stats_.viewFromCache;
      SDL_RenderCopy(renderer_, cache_, nullptr, nullptr);
      return;
    }
  }
  cacheHoldsView_ = false;
  if (same && !cacheHoldsPrevious_) cacheHoldsPrevious_ = DrawCache(list, width, height, pixelFormat);
  const bool fromCache = same && cacheHoldsPrevious_;
  if (fromCache) ++stats_.fromCache;
  IssueFrame(list, cover, rect, width, height, fromCache);
}

bool FrameComposer::DrawDamage(const DrawList& list, size_t cover, const PixelBox& rect, const PixelBox& damage,
                               bool insideToo, int width, int height) {
  if (damage.empty() || list.size() == 0) return false;
  // The first command must overwrite every pixel (the world's background):
  // then nothing in the damaged part depends on what the cache held there.
  const DrawCommand& first = list[0];
  if (first.kind != DrawCommand::Kind::Fill || first.count != 1 || first.blend != SDL_BLENDMODE_NONE ||
      first.color.a != 255)
    return false;
  const SDL_FRect& f = *list.rects(first);
  if (f.x > 0 || f.y > 0 || f.x + f.w < static_cast<float>(width) || f.y + f.h < static_cast<float>(height)) return false;
  // The parts of the view: the bands around the cover's rect, then the rect
  // (where only the cover and what follows it draw, and only when something
  // there changed), each within the damaged box.
  const PixelBox parts[5] = {Intersect({0, 0, width, rect.y0}, damage),
                             Intersect({0, rect.y1, width, height}, damage),
                             Intersect({0, rect.y0, rect.x0, rect.y1}, damage),
                             Intersect({rect.x1, rect.y0, width, rect.y1}, damage),
                             insideToo ? Intersect(rect, damage) : PixelBox{}};
  auto drawsIn = [&](size_t i, int part) {
    const DrawCommand& c = list[i];
    return !parts[part].empty() && c.box.Overlaps(parts[part]) && (part < 4 || i >= cover);
  };
  // What is clipped at a part's edge must clip exactly.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].clipsExactly()) continue;
    for (int part = 0; part < 5; ++part)
      if (drawsIn(i, part) && !list[i].box.Inside(parts[part])) return false;
  }
  if (SDL_SetRenderTarget(renderer_, cache_) != 0) return false;
  for (size_t i = 0; i < list.size(); ++i) {
    bool clipped = false;
    for (int part = 0; part < 5; ++part) {
      if (!drawsIn(i, part)) continue;
      const PixelBox& p = parts[part];
      const SDL_Rect clip{p.x0, p.y0, p.x1 - p.x0, p.y1 - p.y0};
      SDL_RenderSetClipRect(renderer_, &clip);
      clipped = true;
      list.Issue(renderer_, i);
    }
    if (clipped) SDL_RenderSetClipRect(renderer_, nullptr);
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  // The cover's rect now holds this frame's group too.
  cacheHoldsPrevious_ = true;
  return true;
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
