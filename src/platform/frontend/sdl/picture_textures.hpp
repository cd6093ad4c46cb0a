// Pictures (storage/pictures.hpp) as textures of one renderer: made from the
// picture's own pixels, else read from its PNG, on first draw, and kept
// while the picture lives. A picture with neither (a size only) has no
// texture; its image is drawn as a plain rect of its colour.
//
// Also the slice borders of pictures that are drawn nine-sliced (button and
// panel backgrounds keep round corners at any size): assets/Pictures/
// slices.json maps picture paths to [left, bottom, right, top] borders in
// picture pixels; the picture generator writes it with the pictures.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/core/result.hpp"
#include "platform/storage/pictures.hpp"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine::sdl {

struct SliceBorder {
  float left = 0, bottom = 0, right = 0, top = 0;
};

class PictureTextures {
 public:
  explicit PictureTextures(SDL_Renderer* renderer);
  ~PictureTextures();
  PictureTextures(const PictureTextures&) = delete;
  PictureTextures& operator=(const PictureTextures&) = delete;

  SDL_Texture* Get(const std::shared_ptr<const Picture>& picture);
  // The picture's slice borders, if it has possible ones: each pair must
  // leave at least one pixel between them to stretch.
  std::optional<SliceBorder> SliceOf(const Picture& picture);
  // Whether `border` can slice a width x height picture, and why not.
  static Result<void> CheckBorder(const SliceBorder& border, int width, int height);
  // The picture's pixels as a new ARGB8888 surface the caller frees; null
  // (with a log line) when they cannot be had.
  static SDL_Surface* LoadSurface(const Picture& picture);
  // Drops textures of pictures nobody holds any more.
  void Trim();
  size_t size() const { return textures_.size(); }

 private:
  struct Entry {
    std::weak_ptr<const Picture> picture;
    SDL_Texture* texture = nullptr;
  };
  SDL_Texture* Make(const Picture& picture);
  void LoadSlices();

  SDL_Renderer* renderer_;
  std::map<const Picture*, Entry> textures_;
  std::optional<std::map<std::string, SliceBorder>> slices_;
  std::set<std::string> checked_;  // paths whose borders were checked against their picture
};

}  // namespace engine::sdl
