// Draws the screen controls as the UI layer lists them (ui/ui_elements.hpp),
// bottom to top: images (tinted, filled, nine-sliced where their picture has
// slice borders, a plain rect without a picture), and text labels. Upright
// images are copied from their picture prepared at the drawn size
// (sized_textures.hpp); turned ones are mapped onto their quad. A button
// or other control that is not interactable draws its own graphic greyed;
// the one the pointer holds down draws darker.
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
  void DrawText(const DrawTarget& target, const UIElement& element, const Text& text, Color tint);

  PictureTextures& pictures_;
  SizedTextures& sized_;
  TextPainter& text_;
};

}  // namespace engine::sdl
