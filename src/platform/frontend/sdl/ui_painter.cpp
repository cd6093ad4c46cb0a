/*
 * Paints a list of UI elements in order, so later ones lie on top. A first pass collects the large
 * opaque pixel rects into covers_; a second walks the list with current_ as its place and uses
 * those rects to skip or trim images that a later element hides. Upright images are copied 1:1
 * from a texture prepared at their pixel size; the others are mapped onto their quad, in nine
 * parts where the picture has slice borders. Labels are laid out at canvas size and scaled to
 * their box. The covers hold list indices, so they fit only the list they were built from.
 */
#include "platform/frontend/sdl/ui_painter.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/frontend/sdl/picture_textures.hpp"
#include "platform/frontend/sdl/sized_textures.hpp"
#include "platform/frontend/sdl/text_painter.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/text.hpp"

namespace engine::sdl {

namespace {

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

float Distance(Vector2 a, Vector2 b) {
  Vector2 d = b - a;
  return std::sqrt(d.x * d.x + d.y * d.y);
}

struct Bounds2 {
  float x, y, w, h;
};

// Upright box around the four corners. For a turned quad it is larger than the quad itself, so the
// hidden test in Draw errs towards drawing.
Bounds2 BoundsOf(const Quad& q) {
  float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
  for (const Vector2& p : q) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Nine quads: the corners keep the border's size, the edges and the middle
// stretch. Borders larger than the quad shrink in proportion.
void DrawSliced(const DrawTarget& target, SDL_Texture* texture, const Quad& quad, const SliceBorder& border,
                const Picture& picture, float pxPerPicturePixel, Color color) {
  // Corners run lower left, upper left, upper right, lower right, so 0 to 3 is the width and 0 to
  // 1 the height, whatever the rotation.
  float width = Distance(quad[0], quad[3]), height = Distance(quad[0], quad[1]);
  if (width <= 0 || height <= 0) return;
  float l = border.left * pxPerPicturePixel, r = border.right * pxPerPicturePixel;
  float b = border.bottom * pxPerPicturePixel, t = border.top * pxPerPicturePixel;
  // Both sides shrink by one factor, so they meet without overlapping: borders of 30 and 30 in a
  // width of 40 give k = 2/3 and become 20 and 20.
  if (l + r > width) {
    float k = width / (l + r);
    l *= k, r *= k;
  }
  if (b + t > height) {
    float k = height / (b + t);
    b *= k, t *= k;
  }
  const float pw = static_cast<float>(picture.width), ph = static_cast<float>(picture.height);
  // Cuts as fractions of the drawn quad; u and v hold the same cuts as fractions of the picture.
  // With 20 px borders on a 200 px quad, s is 0, 0.1, 0.9, 1, while a 16 px border in a 64 px
  // picture gives u 0, 0.25, 0.75, 1.
  const float s[4] = {0, l / width, 1 - r / width, 1};
  const float tt[4] = {0, b / height, 1 - t / height, 1};
  const float u[4] = {0, border.left / pw, 1 - border.right / pw, 1};
  const float v[4] = {0, border.bottom / ph, 1 - border.top / ph, 1};  // from the bottom row up
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Quad part{DrawTarget::Lerp(quad, s[i], tt[j]), DrawTarget::Lerp(quad, s[i], tt[j + 1]),
                DrawTarget::Lerp(quad, s[i + 1], tt[j + 1]), DrawTarget::Lerp(quad, s[i + 1], tt[j])};
      // The quad counts from the bottom and the texture from the top, so v is flipped and its two
      // ends trade places.
      target.TextureQuad(texture, part, UvRect{u[i], 1 - v[j + 1], u[i + 1], 1 - v[j]}, color);
    }
}

}  // namespace

// Looks for the control on the object itself, not on its parents. Disabled wins over pressed, and
// an object without a control stays white, which leaves colours unchanged.
Color UiPainter::StateTint(const GameObject* object, const GameObject* pressed) {
  const Selectable* control = object ? object->GetComponent<Selectable>() : nullptr;
  if (!control) return Color::White();
  if (!control->interactable) return kDisabledTint;
  if (pressed && pressed == object) return kPressedTint;
  return Color::White();
}

// Rebuilds covers_ in list order. Every test here errs towards leaving a cover out, which only
// costs drawing time; a rect that was not really opaque would leave holes in what lies below.
void UiPainter::FindCovers(const DrawTarget& target, const std::vector<UIElement>& elements,
                           const GameObject* pressed) {
  covers_.clear();
  // Only large covers pay for the look-up.
  const float minArea = static_cast<float>(target.width()) * static_cast<float>(target.height()) / 8;
  for (size_t i = 0; i < elements.size(); ++i) {
    const UIElement& element = elements[i];
    auto* image = element.graphic ? detail::ComponentAs<Image>(element.graphic) : nullptr;
    // A filled image may show only part of its picture, so it does not count as a cover.
    if (!image || !image->sprite() || image->type == ImageType::Filled) continue;
    const Quad& quad = element.screenCorners;
    // Covers are upright pixel rects, which cannot describe a turned quad.
    if (!DrawTarget::IsUpright(quad)) continue;
    const Bounds2 b = BoundsOf(quad);
    if (b.w * b.h < minArea) continue;
    const Color color = Multiply(image->color, StateTint(element.object, pressed));
    if (color.a <= 0) continue;
    // As DrawSized places it.
    const int x0 = static_cast<int>(std::lround(quad[0].x)), y0 = static_cast<int>(std::lround(quad[0].y));
    const int w = static_cast<int>(std::lround(quad[3].x)) - x0, h = static_cast<int>(std::lround(quad[1].y)) - y0;
    if (w <= 0 || h <= 0) continue;
    // Same size and colour as DrawSized passes on later, so the opaque part found here belongs to
    // the picture that gets drawn.
    SDL_Texture* texture = SizedPicture(*image, quad, w, h, color);
    const SDL_Rect opaque = texture ? sized_.OpaquePart(texture) : SDL_Rect{};
    if (opaque.w <= 0 || opaque.h <= 0) continue;
    // The opaque part counts rows from the texture's top, covers from the bottom. With y0 = 100, h
    // = 200 and an opaque part at y 10 of height 150, the cover runs from 140 to 290.
    covers_.push_back({x0 + opaque.x, y0 + h - opaque.y - opaque.h, x0 + opaque.x + opaque.w, y0 + h - opaque.y, i});
  }
}

// With `whole` the first cover that holds the bounds is enough; two covers that hide them only
// together do not count. Otherwise the largest overlapping cover wins, and the earlier one on a
// tie.
const UiPainter::Cover* UiPainter::CoverOver(float x0, float y0, float x1, float y1, bool whole) const {
  const Cover* best = nullptr;
  int64_t bestArea = 0;
  for (const Cover& c : covers_) {
    // Only elements drawn later can hide the current one; this also keeps a panel from being
    // hidden by its own cover.
    if (c.index <= current_) continue;
    if (whole) {
      // A pixel of margin: what is drawn at fractional places may touch one more.
      if (std::floor(x0) - 1 >= static_cast<float>(c.x0) && std::ceil(x1) + 1 <= static_cast<float>(c.x1) &&
          std::floor(y0) - 1 >= static_cast<float>(c.y0) && std::ceil(y1) + 1 <= static_cast<float>(c.y1))
        return &c;
      continue;
    }
    const bool overlaps = x0 < static_cast<float>(c.x1) && x1 > static_cast<float>(c.x0) &&
                          y0 < static_cast<float>(c.y1) && y1 > static_cast<float>(c.y0);
    // Area of the whole cover, not of the overlap, widened to 64 bits before multiplying.
    const int64_t area = int64_t{c.x1 - c.x0} * (c.y1 - c.y0);
    if (overlaps && area > bestArea) best = &c, bestArea = area;
  }
  return best;
}

void UiPainter::Draw(const DrawTarget& target, const std::vector<UIElement>& elements, const GameObject* pressed) {
  FindCovers(target, elements, pressed);
  // The member itself is the loop counter because CoverOver, also called from DrawSized, compares
  // cover indices with it.
  for (current_ = 0; current_ < elements.size(); ++current_) {
    const UIElement& element = elements[current_];
    if (!element.graphic) continue;
    Color tint = StateTint(element.object, pressed);
    if (auto* image = dynamic_cast<const Image*>(element.graphic)) {
      const Bounds2 b = BoundsOf(element.screenCorners);
      if (!covers_.empty() && CoverOver(b.x, b.y, b.x + b.w, b.y + b.h, true)) continue;  // never seen
      DrawImage(target, element, *image, tint);
    } else if (auto* text = dynamic_cast<const Text*>(element.graphic)) {
      DrawText(target, element, *text, tint);
    }
  }
}

// Tries the prepared 1:1 copy first, then falls back to mapping the picture onto the quad: the
// visible part if filled, nine parts if sliced, else the whole.
void UiPainter::DrawImage(const DrawTarget& target, const UIElement& element, const Image& image, Color tint) {
  Color color = Multiply(image.color, tint);
  if (color.a <= 0) return;
  const Quad& quad = element.screenCorners;
  const auto& picture = image.sprite();
  // Opaque plain rects stay plain fills, the cheapest draw there is.
  if ((picture || color.a < 1) && DrawTarget::IsUpright(quad) && DrawSized(target, image, quad, color)) return;
  SDL_Texture* texture = pictures_.Get(picture);

  if (image.type == ImageType::Filled) {
    Rect uv = image.visibleUV();
    if (uv.width <= 0 || uv.height <= 0) return;
    // Quad and picture are cut at the same fractions, so the picture is cropped, not squeezed: a
    // visible width of 0.25 draws the left quarter of the picture on the left quarter of the quad.
    Quad part{DrawTarget::Lerp(quad, uv.x, uv.y), DrawTarget::Lerp(quad, uv.x, uv.y + uv.height),
              DrawTarget::Lerp(quad, uv.x + uv.width, uv.y + uv.height), DrawTarget::Lerp(quad, uv.x + uv.width, uv.y)};
    target.TextureQuad(texture, part, UvRect{uv.x, 1 - uv.y - uv.height, uv.x + uv.width, 1 - uv.y}, color);
    return;
  }
  if (texture && picture) {
    if (auto border = pictures_.SliceOf(*picture)) {
      const RectTransform* rt = image.rectTransform();
      float localWidth = rt ? rt->rect().width : 0;
      float drawnWidth = Distance(quad[0], quad[3]);
      // Drawn size of one local unit, including canvas and animated scale, so borders grow along
      // with the panel.
      float pxPerUnit = localWidth > 0 ? drawnWidth / localWidth : 1;
      DrawSliced(target, texture, quad, *border, *picture, pxPerUnit, color);
      return;
    }
  }
  target.TextureQuad(texture, quad, UvRect{}, color);
}

// The image must have a sprite unless it is filled, since its slice borders are read through it.
// The quad must be upright, because the border scale comes from the x difference alone.
SDL_Texture* UiPainter::SizedPicture(const Image& image, const Quad& quad, int w, int h, Color color) {
  std::optional<SliceBorder> border;
  float borderScale = 1;
  if (image.type != ImageType::Filled) {
    border = pictures_.SliceOf(*image.sprite());
    const RectTransform* rt = image.rectTransform();
    const float localWidth = rt ? rt->rect().width : 0;
    if (localWidth > 0) borderScale = (quad[3].x - quad[0].x) / localWidth;
  }
  return sized_.Get(image.sprite(), w, h, color, border, borderScale);
}

// Returns true when the image is dealt with, even if nothing showed; false sends DrawImage on to
// the mapped draw.
bool UiPainter::DrawSized(const DrawTarget& target, const Image& image, const Quad& quad, Color color) {
  const auto& picture = image.sprite();
  // Both edges are rounded, not the width, so neighbours sharing an edge meet without gap or
  // overlap: 10.4 to 20.6 becomes 10 to 21, and the next image starts at 21.
  const int x0 = static_cast<int>(std::lround(quad[0].x)), y0 = static_cast<int>(std::lround(quad[0].y));
  const int w = static_cast<int>(std::lround(quad[3].x)) - x0, h = static_cast<int>(std::lround(quad[1].y)) - y0;
  if (w <= 0 || h <= 0) return true;  // less than a pixel: nothing shows
  // A translucent plain rect: its colour without alpha, faded by the copy.
  SDL_Texture* texture = picture ? SizedPicture(image, quad, w, h, color) : sized_.GetSolid(w, h, color);
  if (!texture) return false;
  const Color copyTint = picture ? Color::White() : Color{1, 1, 1, color.a};
  // Copied 1:1, so each part of the texture draws the same pixels as the
  // whole would there: only the parts around a cover drawn later are copied.
  // (A panel whose opaque middle is copied apart is drawn whole.)
  const SDL_Rect ownOpaque = picture ? sized_.OpaquePart(texture) : SDL_Rect{};
  // True when only part of the texture is opaque; a fully opaque one can still be trimmed around a
  // cover.
  const bool splitCopy = ownOpaque.w > 0 && (ownOpaque.w < w || ownOpaque.h < h);
  const Cover* cover = covers_.empty() || image.type == ImageType::Filled || splitCopy
                           ? nullptr
                           : CoverOver(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x0 + w),
                                       static_cast<float>(y0 + h), false);
  if (cover) {
    // Clipped to the image, since the cover may reach beyond it and the bands below must stay
    // inside.
    const int cx0 = std::max(cover->x0, x0), cx1 = std::min(cover->x1, x0 + w);
    const int cy0 = std::max(cover->y0, y0), cy1 = std::min(cover->y1, y0 + h);
    // Below, above, left and right of the cover, without overlap, as a translucent image would
    // blend twice there. An image of 100 x 100 with a cover from (20, 30) to (80, 70) leaves 3000
    // + 3000 + 800 + 800 pixels, which is 10000 less the covered 2400.
    const int bands[4][4] = {{x0, y0, w, cy0 - y0},
                             {x0, cy1, w, y0 + h - cy1},
                             {x0, cy0, cx0 - x0, cy1 - cy0},
                             {cx1, cy0, x0 + w - cx1, cy1 - cy0}};
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (const auto& band : bands) {
      if (band[2] <= 0 || band[3] <= 0) continue;
      const int sx = band[0] - x0, sy = y0 + h - (band[1] + band[3]);  // texture rows run from the top
      const UvRect part{static_cast<float>(sx) / fw, static_cast<float>(sy) / fh,
                        static_cast<float>(sx + band[2]) / fw, static_cast<float>(sy + band[3]) / fh};
      target.TextureRect(texture, static_cast<float>(band[0]), static_cast<float>(band[1]),
                         static_cast<float>(band[2]), static_cast<float>(band[3]), copyTint, &part);
    }
    return true;
  }
  if (image.type != ImageType::Filled) {
    // A nine-sliced panel: its opaque middle is copied without blending.
    if (splitCopy) {
      target.CopyWithOpaquePart(texture, x0, y0, w, h, ownOpaque);
      return true;
    }
    target.TextureRect(texture, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(w),
                       static_cast<float>(h), copyTint);
    return true;
  }
  // The visible part in whole pixels of the prepared picture, drawn 1:1.
  Rect uv = image.visibleUV();
  // Edges are rounded to whole texels so the copy stays 1:1: a visible width of 0.25 on 50 pixels
  // is 12.5 and draws 13.
  const int px0 = static_cast<int>(std::lround(uv.x * static_cast<float>(w)));
  const int px1 = static_cast<int>(std::lround((uv.x + uv.width) * static_cast<float>(w)));
  const int py0 = static_cast<int>(std::lround(uv.y * static_cast<float>(h)));
  const int py1 = static_cast<int>(std::lround((uv.y + uv.height) * static_cast<float>(h)));
  if (px1 <= px0 || py1 <= py0) return true;
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  UvRect part{static_cast<float>(px0) / fw, 1 - static_cast<float>(py1) / fh, static_cast<float>(px1) / fw,
              1 - static_cast<float>(py0) / fh};
  target.TextureRect(texture, static_cast<float>(x0 + px0), static_cast<float>(y0 + py0),
                     static_cast<float>(px1 - px0), static_cast<float>(py1 - py0), copyTint, &part);
  return true;
}

// The layout uses the unanimated canvas scale, so wrapping and font size stay put while a popup
// grows; only the draw scale changes.
void UiPainter::DrawText(const DrawTarget& target, const UIElement& element, const Text& text, Color tint) {
  if (text.text.empty() || !element.canvas) return;
  const RectTransform* rt = text.rectTransform();
  if (!rt) return;
  Rect local = rt->rect();
  Bounds2 box = BoundsOf(element.screenCorners);
  float pxPerUnit = element.canvas->scaleFactor();
  // Drawn height over laid-out height: 40 local units at 2 px per unit are laid out as 80, and a
  // box 40 high gives 0.5. Width stands in when the height is zero.
  float scale = local.height > 0 ? box.h / (local.height * pxPerUnit)
                                 : (local.width > 0 ? box.w / (local.width * pxPerUnit) : 1);
  // Written as a negation so that NaN is turned away too.
  if (!(scale > 0.01f)) return;
  const TextLayout& layout = text_.Layout(text.Runs(), pxPerUnit, local.width * pxPerUnit, text.lineSpacing);
  // Only the tint's alpha reaches the text: a disabled control fades its label, a pressed one
  // leaves it as it is.
  text_.Draw(target, layout, TextBox{box.x, box.y, box.w, box.h, scale}, text.alignment, tint.a);
}

}  // namespace engine::sdl
