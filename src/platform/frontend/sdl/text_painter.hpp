// Text in the real font: runs of styled text (ui/rich_text.hpp) laid out in
// lines that wrap at a width, aligned in a box, drawn as one texture per run
// piece of a line. Pieces are rendered in their colour (the software
// renderer copies an untinted texture several times faster than it tints
// one), and faded by alpha per draw; layouts and textures are kept while
// they are drawn and dropped some frames after their last use.
//
// Sizes: a run's size is in canvas units; `pxPerUnit` turns it into the font
// pixels it is rasterised at (the canvas scale, without any animated scale,
// so a popup growing from nothing reuses its textures and only draws them
// larger).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/frontend/sdl/font_library.hpp"
#include "platform/ui/rich_text.hpp"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine::sdl {

class DrawTarget;

struct TextPiece {
  std::string text;
  FontFace face = FontFace::Regular;
  int px = 0;
  Color color;
  int line = 0;
  float x = 0, y = 0;  // from the line's left end and the block's top, in font pixels
  float width = 0, height = 0;
};

struct TextLayout {
  struct Line {
    float width = 0, height = 0;
  };
  std::vector<TextPiece> pieces;
  std::vector<Line> lines;
  float width = 0, height = 0;
};

struct TextBox {
  float x = 0, y = 0, width = 0, height = 0;  // screen points, lower-left corner
  float scale = 1;                              // drawn size over laid-out size
};

class TextPainter {
 public:
  TextPainter(SDL_Renderer* renderer, FontLibrary& fonts);
  ~TextPainter();
  TextPainter(const TextPainter&) = delete;
  TextPainter& operator=(const TextPainter&) = delete;

  // `maxWidth` in font pixels; 0 or less: no wrapping. `face` overrides the
  // runs' own faces when set (the console's mono font).
  const TextLayout& Layout(const std::vector<TextRun>& runs, float pxPerUnit, float maxWidth, float lineSpacing,
                           const FontFace* face = nullptr);
  void Draw(const DrawTarget& target, const TextLayout& layout, const TextBox& box, TextAlignment alignment,
            float alpha = 1);

  // Once per drawn frame: ages the caches.
  void EndFrame();
  size_t textureCount() const { return textures_.size(); }

 private:
  struct CachedLayout {
    TextLayout layout;
    int64_t lastUse = 0;
  };
  struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int64_t lastUse = 0;
  };

  TextLayout Build(const std::vector<TextRun>& runs, float pxPerUnit, float maxWidth, float lineSpacing,
                   const FontFace* face);
  SDL_Texture* Texture(const TextPiece& piece);

  SDL_Renderer* renderer_;
  FontLibrary& fonts_;
  std::unordered_map<std::string, CachedLayout> layouts_;
  std::unordered_map<std::string, CachedTexture> textures_;
  int64_t frame_ = 0;
};

}  // namespace engine::sdl
