/*
 * Keeps one texture per picture and looks up the borders for nine-slice drawing. Get serves from
 * the cache or calls Make, which uploads what LoadSurface decoded; Trim later frees the entries
 * whose picture is gone. Borders are read from the resource on the first SliceOf call and checked
 * against a picture's size when its path is first asked for. Cached entries hold pictures weakly,
 * so the cache does not keep them alive.
 */
#include "platform/frontend/sdl/picture_textures.hpp"

#include <SDL.h>

#include <algorithm>
#include <exception>
#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/frontend/sdl/png_file.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/resources.hpp"

namespace engine::sdl {

PictureTextures::PictureTextures(SDL_Renderer* renderer) : renderer_(renderer) {}

// Destroying an SDL renderer also frees its textures, so this object has to go before its
// renderer.
PictureTextures::~PictureTextures() {
  for (auto& [key, entry] : textures_)
    if (entry.texture) SDL_DestroyTexture(entry.texture);
}

SDL_Texture* PictureTextures::Get(const std::shared_ptr<const Picture>& picture) {
  if (!picture) return nullptr;
  auto it = textures_.find(picture.get());
  // A freed picture's address can be reused by another one; comparing the locked pointer keeps the
  // old texture from being served for it.
  if (it != textures_.end() && it->second.picture.lock() == picture) return it->second.texture;
  if (it != textures_.end() && it->second.texture) SDL_DestroyTexture(it->second.texture);
  SDL_Texture* texture = Make(*picture);
  // A null result is stored too, so a picture that failed is not loaded, and its error not logged,
  // on every draw.
  textures_[picture.get()] = {picture, texture};
  return texture;
}

SDL_Surface* PictureTextures::LoadSurface(const Picture& picture) {
  SDL_Surface* loaded = nullptr;
  if (!picture.rgba.empty()) {
    // This surface borrows the picture's pixels without copying, so `rgba` must hold width *
    // height * 4 bytes. The conversion below makes the copy that is returned, which no longer
    // depends on the picture.
    loaded = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture.rgba.data()), picture.width,
                                                picture.height, 32, picture.width * 4, SDL_PIXELFORMAT_RGBA32);
  } else if (!picture.file.empty()) {
    if (auto read = LoadPng(picture.file.string())) loaded = *read;
    else Log::Error("Cannot read the picture " + picture.file.string() + ": " + read.error());
  }
  if (!loaded) return nullptr;
  SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!surface) Log::Error("Cannot convert the picture '" + picture.path + "': " + SDL_GetError());
  return surface;
}

SDL_Texture* PictureTextures::Make(const Picture& picture) {
  SDL_Surface* surface = LoadSurface(picture);
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  SDL_FreeSurface(surface);
  if (!texture) {
    Log::Error("Cannot make a texture of the picture '" + picture.path + "': " + SDL_GetError());
    return nullptr;
  }
  // Without blending, transparent parts of the picture would be drawn opaque.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  return texture;
}

void PictureTextures::Trim() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.picture.expired()) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      // erase returns the next entry, so the iterator advances only in the other branch.
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void PictureTextures::LoadSlices() {
  // Filled with an empty map before loading, so a missing or unreadable resource is tried once and
  // not again on each SliceOf.
  slices_.emplace();
  auto text = Resources::LoadText("Pictures/slices");
  if (!text) return;
  try {
    auto doc = json::ParsePlain(*text);
    for (auto& [path, border] : doc.items()) {
      const bool numbers = border.is_array() && border.size() == 4 &&
                           std::all_of(border.begin(), border.end(), [](const auto& v) { return v.is_number(); });
      if (!numbers) {
        Log::Error("Pictures/slices.json: '" + path + "' needs [left, bottom, right, top]; drawn unsliced");
        continue;
      }
      (*slices_)[path] = {border[0].get<float>(), border[1].get<float>(), border[2].get<float>(),
                          border[3].get<float>()};
    }
  } catch (const std::exception& e) {
    Log::Error(std::string("Pictures/slices.json is not readable, pictures are drawn unsliced: ") + e.what());
    // Drops the entries read before the error too, so the borders apply as a whole or not at all.
    slices_->clear();
  }
}

Result<void> PictureTextures::CheckBorder(const SliceBorder& b, int width, int height) {
  if (std::min({b.left, b.bottom, b.right, b.top}) < 0) return Failure{"a border is negative"};
  // Equality is refused as well: at a width of 64, borders of 32 and 32 leave nothing, while 31
  // and 32 leave one column.
  if (b.left + b.right >= static_cast<float>(width))
    return Failure{"left + right (" + std::to_string(static_cast<int>(b.left + b.right)) +
                   ") leave no column of its " + std::to_string(width) + " to stretch"};
  if (b.bottom + b.top >= static_cast<float>(height))
    return Failure{"bottom + top (" + std::to_string(static_cast<int>(b.bottom + b.top)) + ") leave no row of its " +
                   std::to_string(height) + " to stretch"};
  return {};
}

std::optional<SliceBorder> PictureTextures::SliceOf(const Picture& picture) {
  if (!slices_) LoadSlices();
  auto it = slices_->find(picture.path);
  if (it == slices_->end()) return std::nullopt;
  // Checked against the picture the first time it is drawn; an impossible
  // border is dropped (one line) and the picture drawn whole.
  if (checked_.insert(picture.path).second) {
    if (auto fits = CheckBorder(it->second, picture.width, picture.height); !fits) {
      Log::Error("Pictures/slices.json: the borders of '" + picture.path + "' (" + std::to_string(picture.width) +
                 "x" + std::to_string(picture.height) + ") are refused: " + fits.error() + "; drawn unsliced");
      // Once erased, later calls for this path stop at the lookup above, so the refusal is logged
      // once. `it` is invalid from here on.
      slices_->erase(it);
      return std::nullopt;
    }
  }
  return it->second;
}

}  // namespace engine::sdl
