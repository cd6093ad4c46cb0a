// Draws the screen controls as the UI layer lists them (ui/ui_elements.hpp),
// bottom to top: images (tinted, filled, nine-sliced where their picture has
// slice borders, a plain rect without a picture), and text labels. Upright
// images are copied from their picture prepared at the drawn size
// (sized_textures.hpp); turned ones are mapped onto their quad. A button
// or other control that is not interactable draws its own graphic greyed;
// the one the pointer holds down draws darker.
//
// What a large opaque picture drawn later (a popup's panel) covers is not
// drawn: an image wholly under it is skipped, and one copied 1:1 (a popup's
// dimmed backdrop, a game panel beside the popup) is drawn around it only.
// The pixels are the same; the software renderer blends far fewer.
#pragma once

#include <vector>

#include "platform/core/object.hpp"
#include "platform/frontend/sdl/draw_target.hpp"
#include "platform/ui/ui_elements.hpp"

struct SDL_Texture;

namespace engine {
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace engine::sdl {

class DrawTarget;
class PictureTextures;
class SizedTextures;
class TextPainter;

class UiPainter {
 public:
  static constexpr Color kPressedTint{0.78f, 0.78f, 0.78f, 1};
  static constexpr Color kDisabledTint{0.6f, 0.6f, 0.6f, 0.85f};

  UiPainter(PictureTextures& pictures, SizedTextures& sized, TextPainter& text)
      : pictures_(pictures), sized_(sized), text_(text) {}

  // `pressed`: the control the pointer holds down, or null.
  void Draw(const DrawTarget& target, const std::vector<UIElement>& elements, const GameObject* pressed);

  // The tint a control's own graphic gets for its state.
  static Color StateTint(const GameObject* object, const GameObject* pressed);

 private:
  void DrawImage(const DrawTarget& target, const UIElement& element, const Image& image, Color tint);
  // An upright image from its picture (or, without one, its translucent
  // colour) prepared at the drawn size; false when that cannot be had.
  bool DrawSized(const DrawTarget& target, const Image& image, const Quad& quad, Color color);
  SDL_Texture* SizedPicture(const Image& image, const Quad& quad, int w, int h, Color color);
  // Pixel rect (lower-left origin, end exclusive) an element covers with
  // opaque pixels, and the element's place in the list.
  struct Cover {
    int x0, y0, x1, y1;
    size_t index;
  };
  void FindCovers(const DrawTarget& target, const std::vector<UIElement>& elements, const GameObject* pressed);
  // The cover drawn after the current element that hides all of `bounds`
  // (when `whole`) or the largest one that overlaps them; null if none.
  const Cover* CoverOver(float x0, float y0, float x1, float y1, bool whole) const;
  void DrawText(const DrawTarget& target, const UIElement& element, const Text& text, Color tint);

  PictureTextures& pictures_;
  SizedTextures& sized_;
  TextPainter& text_;
  std::vector<Cover> covers_;
  size_t current_ = 0;
};

}  // namespace engine::sdl
