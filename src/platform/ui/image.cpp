#include "platform/ui/image.hpp"

#include <cmath>

namespace engine {

void Image::SetFillAmount(float amount) { fillAmount_ = std::isnan(amount) ? 0.f : Clamp01(amount); }

bool Image::SetSpriteByPath(std::string_view path) {
  sprite_ = Pictures::Load(path);
  return sprite_ != nullptr;
}

void Image::SetNativeSize() {
  if (!sprite_) return;
  RectTransform* r = rectTransform();
  if (!r) return;
  // With stretched anchors the size is partly the parent's; the delta makes
  // up the rest so the rect ends up the picture's size either way.
  Vector2 current = r->rect().size();
  Vector2 wanted{static_cast<float>(sprite_->width), static_cast<float>(sprite_->height)};
  r->SetSizeDelta(r->sizeDelta() + (wanted - current));
}

Rect Image::visibleUV() const {
  if (type != ImageType::Filled) return {0, 0, 1, 1};
  float f = fillAmount_;
  bool fromStart = fillOrigin == FillOrigin::LeftOrBottom;
  if (fillMethod == FillMethod::Horizontal) return {fromStart ? 0 : 1 - f, 0, f, 1};
  return {0, fromStart ? 0 : 1 - f, 1, f};
}

}  // namespace engine
