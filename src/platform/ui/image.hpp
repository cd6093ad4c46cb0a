// A picture on a canvas, tinted by its colour. A filled image shows only a
// part of its rect, from one edge, in proportion to its fill amount (a
// progress bar); the front-end draws the part given by visibleUV().
#pragma once

#include <memory>
#include <string_view>

#include "platform/storage/pictures.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine {

enum class ImageType { Simple, Filled };
enum class FillMethod { Horizontal, Vertical };
// Where a filled image starts: the left or bottom edge, or the right or top.
enum class FillOrigin { LeftOrBottom, RightOrTop };

class Image : public Graphic {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kImage;
  using ComponentKindOf = Image;

  Image() { AddComponentKind(kComponentKind); }

  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  FillOrigin fillOrigin = FillOrigin::LeftOrBottom;

  float fillAmount() const { return fillAmount_; }
  // Clamped to 0..1; a value that is not a number counts as 0.
  void SetFillAmount(float amount);

  const std::shared_ptr<const Picture>& sprite() const { return sprite_; }
  void SetSprite(std::shared_ptr<const Picture> picture) { sprite_ = std::move(picture); }
  // Looks the picture up by path; an unknown path leaves no picture (the
  // lookup logs it) and returns false.
  bool SetSpriteByPath(std::string_view path);

  // Sizes the rect to the picture's own pixel size (one canvas unit per
  // pixel); nothing without a picture.
  void SetNativeSize();

  // The part of the rect (and of the picture) that shows, in 0..1 of each
  // side: all of it unless the image is filled.
  Rect visibleUV() const;

 private:
  std::shared_ptr<const Picture> sprite_;
  float fillAmount_ = 1;
};

}  // namespace engine
