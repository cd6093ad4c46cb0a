// Pictures prepared at the pixel size and in the tint they are drawn with:
// scaled once (and nine-sliced once, for pictures with slice borders) and
// tinted once into a texture that is then copied pixel for pixel. The
// software renderer scales, slices and tints a picture per draw at a far
// higher cost than it copies one; a GPU renderer gains a sharper picture.
//
// Textures are kept while drawn; the least recently drawn go first once the
// total passes a byte budget (a popup growing over a few frames asks for a
// size per frame and must not fill the memory). A texture dropped while a
// frame is drawn lives until EndFrame: a recorded frame (draw_list.hpp)
// still copies from it.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <SDL_rect.h>

#include "platform/core/math.hpp"
#include "platform/frontend/sdl/picture_textures.hpp"
#include "platform/storage/pictures.hpp"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine::sdl {

class SizedTextures {
 public:
  static constexpr size_t kDefaultBudgetBytes = 12u << 20;

  explicit SizedTextures(SDL_Renderer* renderer, size_t budgetBytes = kDefaultBudgetBytes);
  ~SizedTextures();
  SizedTextures(const SizedTextures&) = delete;
  SizedTextures& operator=(const SizedTextures&) = delete;

  // `picture` at `width` x `height` pixels. With a slice `border` (in
  // picture pixels, drawn `borderScale` pixels each) the corners keep their
  // size and the edges and middle stretch; borders wider than the picture
  // is drawn shrink in proportion. Null when the picture's pixels cannot be
  // had.
  // `tint` multiplies every pixel, alpha included.
  SDL_Texture* Get(const std::shared_ptr<const Picture>& picture, int width, int height, Color tint,
                   const std::optional<SliceBorder>& border = std::nullopt, float borderScale = 1);
  // The part of a texture Get made whose pixels are all opaque, in texture
  // pixels (rows from the top): the whole of an opaque picture (its texture
  // copies without blending), the middle of a nine-sliced one when that is
  // opaque, else empty. Copying that part without blending draws the same
  // pixels as blending it, at a fraction of the cost.
  SDL_Rect OpaquePart(SDL_Texture* texture) const;
  // A plain rect of one colour at that size, without alpha: drawn with an
  // alpha modulation it is a translucent fill, which the software renderer
  // blends several times faster than a translucent rect fill.
  SDL_Texture* GetSolid(int width, int height, Color rgb);
  // Drops what belongs to pictures nobody holds any more, and what was not
  // drawn since the previous trim.
  void Trim();
  // Once the frame is drawn: frees the textures dropped meanwhile.
  void EndFrame();

  size_t bytes() const { return bytes_; }
  size_t size() const { return textures_.size(); }

 private:
  struct Key {
    const Picture* picture;
    int width, height;
    int left, bottom, right, top;
    uint32_t tint;  // 0xRRGGBBAA
    auto operator<=>(const Key&) const = default;
  };
  struct Entry {
    std::weak_ptr<const Picture> picture;  // none for a solid rect
    SDL_Texture* texture = nullptr;
    size_t bytes = 0;
    uint64_t lastUse = 0;
    SDL_Rect opaque{};
  };
  struct Source {
    std::weak_ptr<const Picture> picture;
    SDL_Surface* surface = nullptr;
  };

  SDL_Surface* SourceOf(const std::shared_ptr<const Picture>& picture);
  SDL_Texture* Make(SDL_Surface* source, const Key& key, const std::optional<SliceBorder>& border, SDL_Rect& opaque);
  SDL_Texture* Keep(const Key& key, const std::shared_ptr<const Picture>& picture, SDL_Texture* texture,
                    SDL_Rect opaque = {});
  SDL_Texture* Use(std::map<Key, Entry>::iterator it);
  void Drop(std::map<Key, Entry>::iterator it);
  void KeepWithinBudget();

  SDL_Renderer* renderer_;
  size_t budget_;
  size_t bytes_ = 0;
  uint64_t uses_ = 0;
  uint64_t usesAtTrim_ = 0;
  std::map<Key, Entry> textures_;
  std::map<const Picture*, Source> sources_;
  std::unordered_map<SDL_Texture*, SDL_Rect> opaque_;  // the non-empty opaque parts
  std::vector<SDL_Texture*> retired_;                  // dropped, freed at EndFrame
};

}  // namespace engine::sdl
