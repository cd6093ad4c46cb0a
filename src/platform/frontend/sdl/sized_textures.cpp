/*
 * Builds and caches textures that already have the drawn size, slicing and tint. Get turns a
 * request into a key, returns the stored texture on a hit, and otherwise scales the picture's
 * cached surface on the CPU, tints it, finds its opaque part and uploads it. Hits and new entries
 * both go through Use, which marks them as recent and enforces the byte budget. Dropped textures
 * wait in a retired list, so EndFrame has to come after the frame's copies are done. Trim sweeps
 * by age and ownership, and also frees surfaces whose picture has died.
 */
#include "platform/frontend/sdl/sized_textures.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/frontend/sdl/draw_target.hpp"

namespace engine::sdl {

namespace {

// Drawn borders in whole pixels (into the key's left, bottom, right and
// top), shrunk in proportion where two of them would overlap.
void DrawnBorders(const SliceBorder& border, float scale, int width, int height, int& left, int& bottom, int& right,
                  int& top) {
  float l = border.left * scale, r = border.right * scale, b = border.bottom * scale, t = border.top * scale;
  // Borders of 30 and 30 on a width of 40 give k = 40 / 60, so each shrinks to 20 and the middle
  // column disappears.
  if (l + r > static_cast<float>(width)) {
    float k = static_cast<float>(width) / (l + r);
    l *= k, r *= k;
  }
  if (b + t > static_cast<float>(height)) {
    float k = static_cast<float>(height) / (b + t);
    b *= k, t *= k;
  }
  left = static_cast<int>(std::lround(l));
  bottom = static_cast<int>(std::lround(b));
  right = static_cast<int>(std::lround(r));
  top = static_cast<int>(std::lround(t));
}

uint32_t PackTint(Color c) {
  // The tint is compared as four bytes, so colours that convert to the same bytes share one
  // texture.
  const SDL_Color b = ToSdlColor(c);
  return uint32_t{b.r} << 24 | uint32_t{b.g} << 16 | uint32_t{b.b} << 8 | b.a;
}

// Multiplies every ARGB8888 pixel by the packed RGBA tint.
void Tint(SDL_Surface* surface, uint32_t tint) {
  // Opaque white would leave each pixel as it is, so the walk is skipped.
  if (tint == 0xFFFFFFFFu) return;
  const uint32_t tr = tint >> 24, tg = (tint >> 16) & 0xFF, tb = (tint >> 8) & 0xFF, ta = tint & 0xFF;
  // Adding 127 rounds to nearest: 128 * 128 gives 64. The result stays within 255, so the shifted
  // channels cannot run into each other.
  auto mul = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
  for (int y = 0; y < surface->h; ++y) {
    // Rows are found through the pitch, in bytes, because a surface row may be padded beyond its
    // pixels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < surface->w; ++x) {
      const uint32_t p = row[x];
      row[x] = mul(p >> 24, ta) << 24 | mul((p >> 16) & 0xFF, tr) << 16 | mul((p >> 8) & 0xFF, tg) << 8 |
               mul(p & 0xFF, tb);
    }
  }
}

// Expects 32-bit pixels with alpha in the top byte and a rect that lies inside the surface; it
// does no clipping.
bool OpaqueIn(const SDL_Surface* surface, const SDL_Rect& r) {
  if (r.w <= 0 || r.h <= 0) return false;
  for (int y = r.y; y < r.y + r.h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = r.x; x < r.x + r.w; ++x)
      if ((row[x] >> 24) != 0xFF) return false;
  }
  return true;
}

void Stretch(SDL_Surface* source, SDL_Rect from, SDL_Surface* target, SDL_Rect to) {
  if (from.w <= 0 || from.h <= 0 || to.w <= 0 || to.h <= 0) return;
  // At equal size the pixels are copied. Blending is turned off so that the source's alpha is
  // written to the target instead of being blended over its empty pixels.
  if (from.w == to.w && from.h == to.h) {
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(source, &from, target, &to);
    return;
  }
  // SDL's linear stretch needs both surfaces to be 32-bit and of one format.
  SDL_SoftStretchLinear(source, &from, target, &to);
}

}  // namespace

SizedTextures::SizedTextures(SDL_Renderer* renderer, size_t budgetBytes) : renderer_(renderer), budget_(budgetBytes) {}

SizedTextures::~SizedTextures() {
  // Retired textures are no longer in the map, so they are freed separately. The renderer must
  // still exist here, because destroying it would free its textures first.
  EndFrame();
  for (auto& [key, entry] : textures_)
    if (entry.texture) SDL_DestroyTexture(entry.texture);
  for (auto& [key, source] : sources_)
    if (source.surface) SDL_FreeSurface(source.surface);
}

SDL_Texture* SizedTextures::Get(const std::shared_ptr<const Picture>& picture, int width, int height, Color tint,
                                const std::optional<SliceBorder>& border, float borderScale) {
  if (!picture || width <= 0 || height <= 0) return nullptr;
  Key key{picture.get(), width, height, 0, 0, 0, 0, PackTint(tint)};
  if (border) DrawnBorders(*border, borderScale, width, height, key.left, key.bottom, key.right, key.top);
  auto it = textures_.find(key);
  // The key holds only an address. Comparing the locked weak pointer shows whether it is still the
  // same object; an expired one locks to null and cannot match.
  if (it != textures_.end() && it->second.picture.lock() != picture) {
    Drop(it);  // a new picture at a freed one's address
    it = textures_.end();
  }
  if (it != textures_.end()) return Use(it);
  SDL_Surface* source = SourceOf(picture);
  SDL_Rect opaque{};
  // A failure reaches Keep as null and no texture entry is stored, so the next Get tries again.
  SDL_Texture* made = source ? Make(source, key, border, opaque) : nullptr;
  return Keep(key, picture, made, opaque);
}

// Solid textures report an empty rect too, since GetSolid passes no opaque part to Keep.
SDL_Rect SizedTextures::OpaquePart(SDL_Texture* texture) const {
  auto it = opaque_.find(texture);
  return it == opaque_.end() ? SDL_Rect{} : it->second;
}

SDL_Texture* SizedTextures::GetSolid(int width, int height, Color rgb) {
  if (width <= 0 || height <= 0) return nullptr;
  // The null picture keeps solid keys apart from picture keys, as Get turns null pictures away.
  Key key{nullptr, width, height, 0, 0, 0, 0, PackTint({rgb.r, rgb.g, rgb.b, 1})};
  auto it = textures_.find(key);
  if (it != textures_.end()) return Use(it);
  SDL_Texture* texture = nullptr;
  if (SDL_Surface* solid = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888)) {
    SDL_FillRect(solid, nullptr, SDL_MapRGB(solid->format, key.tint >> 24, (key.tint >> 16) & 0xFF, (key.tint >> 8) & 0xFF));
    texture = SDL_CreateTextureFromSurface(renderer_, solid);
    SDL_FreeSurface(solid);
  }
  if (!texture) {
    Log::Error(std::string("Cannot make a solid rect texture: ") + SDL_GetError());
    return nullptr;
  }
  // The pixels carry no alpha, but blending must be on for a later alpha modulation to show.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  return Keep(key, nullptr, texture);
}

SDL_Texture* SizedTextures::Keep(const Key& key, const std::shared_ptr<const Picture>& picture,
                                 SDL_Texture* texture, SDL_Rect opaque) {
  if (!texture) return nullptr;
  // Four bytes a pixel: 256 x 128 counts as 131072, so 96 of them fill the default budget. Source
  // surfaces are not counted.
  const size_t bytes = static_cast<size_t>(key.width) * static_cast<size_t>(key.height) * 4;
  bytes_ += bytes;
  if (opaque.w > 0 && opaque.h > 0) opaque_[texture] = opaque;
  return Use(textures_.emplace(key, Entry{picture, texture, bytes, 0, opaque}).first);
}

SDL_Texture* SizedTextures::Use(std::map<Key, Entry>::iterator it) {
  // The stamp comes before the budget check, which makes this entry the newest and keeps it from
  // being evicted as it is handed out.
  it->second.lastUse = ++uses_;
  SDL_Texture* texture = it->second.texture;
  KeepWithinBudget();
  return texture;
}

SDL_Surface* SizedTextures::SourceOf(const std::shared_ptr<const Picture>& picture) {
  auto it = sources_.find(picture.get());
  // A null surface from a failed load is remembered as well, so the load is not repeated while
  // that picture lives.
  if (it != sources_.end() && it->second.picture.lock() == picture) return it->second.surface;
  if (it != sources_.end() && it->second.surface) SDL_FreeSurface(it->second.surface);
  SDL_Surface* surface = PictureTextures::LoadSurface(*picture);
  sources_[picture.get()] = {picture, surface};
  return surface;
}

SDL_Texture* SizedTextures::Make(SDL_Surface* source, const Key& key, const std::optional<SliceBorder>& border,
                                 SDL_Rect& opaque) {
  SDL_Surface* sized = SDL_CreateRGBSurfaceWithFormat(0, key.width, key.height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!sized) {
    Log::Error(std::string("Cannot size a picture: ") + SDL_GetError());
    return nullptr;
  }
  if (!border) {
    Stretch(source, {0, 0, source->w, source->h}, sized, {0, 0, key.width, key.height});
  } else {
    // Columns and rows of the nine parts, in picture pixels and in drawn
    // pixels, top row first as surfaces run.
    const int sx[4] = {0, static_cast<int>(std::lround(border->left)),
                       source->w - static_cast<int>(std::lround(border->right)), source->w};
    const int sy[4] = {0, static_cast<int>(std::lround(border->top)),
                       source->h - static_cast<int>(std::lround(border->bottom)), source->h};
    // With a width of 100, a left border of 20 and a right one of 30, dx is 0, 20, 70, 100 and the
    // middle column is 50 wide.
    const int dx[4] = {0, key.left, key.width - key.right, key.width};
    const int dy[4] = {0, key.top, key.height - key.bottom, key.height};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        Stretch(source, {sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]}, sized,
                {dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]});
  }
  // Tinting comes before the opacity tests, because a translucent tint makes opaque pixels
  // translucent.
  Tint(sized, key.tint);
  const SDL_Rect whole{0, 0, key.width, key.height};
  const SDL_Rect middle{key.left, key.top, key.width - key.left - key.right, key.height - key.top - key.bottom};
  const bool allOpaque = OpaqueIn(sized, whole);
  opaque = allOpaque ? whole : (border && OpaqueIn(sized, middle) ? middle : SDL_Rect{});
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, sized);
  SDL_FreeSurface(sized);
  if (!texture) {
    Log::Error(std::string("Cannot make a texture of a sized picture: ") + SDL_GetError());
    return nullptr;
  }
  // When only the middle is opaque the texture must still blend, for the sake of its edges.
  SDL_SetTextureBlendMode(texture, allOpaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
  return texture;
}

void SizedTextures::Drop(std::map<Key, Entry>::iterator it) {
  // The opaque part is forgotten at once, so a later texture at the same address cannot inherit
  // it.
  opaque_.erase(it->second.texture);
  if (it->second.texture) retired_.push_back(it->second.texture);
  bytes_ -= it->second.bytes;
  textures_.erase(it);
}

void SizedTextures::KeepWithinBudget() {
  // The last entry stays even if it alone exceeds the budget, since it is the one being returned.
  while (bytes_ > budget_ && textures_.size() > 1) {
    auto oldest = std::min_element(textures_.begin(), textures_.end(),
                                   [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    Drop(oldest);
  }
}

void SizedTextures::EndFrame() {
  for (SDL_Texture* texture : retired_) SDL_DestroyTexture(texture);
  retired_.clear();
}

void SizedTextures::Trim() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    // Drop erases the entry, so the next position is taken beforehand.
    auto next = std::next(it);
    // A solid rect's empty weak pointer also counts as expired; the key's null picture tells it
    // apart from an orphan.
    const bool orphan = it->first.picture && it->second.picture.expired();
    // If the previous trim noted use 50, an entry last used at 50 goes and one used at 51 stays.
    if (orphan || it->second.lastUse <= usesAtTrim_) Drop(it);
    it = next;
  }
  usesAtTrim_ = uses_;
  for (auto it = sources_.begin(); it != sources_.end();) {
    if (it->second.picture.expired()) {
      if (it->second.surface) SDL_FreeSurface(it->second.surface);
      it = sources_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace engine::sdl
