/*
 * Breaks styled runs into wrapped lines of pieces and draws each piece as a cached texture. Layout
 * looks its arguments up under a string key and calls Build on a miss; Draw aligns the finished
 * block in a box and has Texture render pieces on first need. Build measures y downwards from the
 * block's top, and Draw turns that into the target's upward y. Both caches stamp entries with a
 * frame counter, which EndFrame advances before it removes old ones.
 */
#include "platform/frontend/sdl/text_painter.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "platform/frontend/sdl/draw_target.hpp"

namespace engine::sdl {

namespace {

// An entry last used at frame 10 becomes too old after frame 250 and goes at the next sweep, frame
// 300.
constexpr int64_t kKeepFrames = 240;
constexpr int64_t kTrimEvery = 60;

// The key has to cover everything Build reads; an input left out would return a layout made for
// other values.
std::string LayoutKey(const std::vector<TextRun>& runs, float pxPerUnit, float maxWidth, float lineSpacing,
                      const FontFace* face) {
  std::string key;
  key.reserve(64);
  // Numbers are keyed in hundredths, so 1.234 and 1.2341 both become 123 and share a layout.
  auto add = [&key](float v) { key += std::to_string(static_cast<int>(std::lround(v * 100.f))) + ','; };
  add(pxPerUnit);
  add(maxWidth);
  add(lineSpacing);
  // A dash means no forced face, where each run picks its own from bold and italic.
  key += face ? static_cast<char>('0' + static_cast<int>(*face)) : '-';
  for (const TextRun& run : runs) {
    const TextStyle& s = run.style;
    key += '|';
    add(static_cast<float>(s.size));
    add(s.color.r), add(s.color.g), add(s.color.b), add(s.color.a);
    key += s.bold ? 'b' : '.';
    key += s.italic ? 'i' : '.';
    key += run.text;
  }
  return key;
}

// Words keep their trailing spaces so that pieces join without gaps; a line
// break is its own token.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inSpaces = false;
  // "go  to\nbed" yields "go  ", "to", the break and "bed"; leading spaces form a token of their
  // own. Going byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII bytes.
  for (char c : text) {
    if (c == '\n') {
      if (!current.empty()) out.push_back(current);
      out.emplace_back("\n");
      current.clear();
      inSpaces = false;
      continue;
    }
    // Dropping the carriage return makes a CR LF pair count as one break.
    if (c == '\r') continue;
    bool space = c == ' ' || c == '\t';
    if (!space && inSpaces && !current.empty()) {
      out.push_back(current);
      current.clear();
    }
    inSpaces = space;
    current += space ? ' ' : c;
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

float MeasureWidth(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  // Text that cannot be measured counts as zero wide.
  if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
  return static_cast<float>(w);
}

}  // namespace

TextPainter::TextPainter(SDL_Renderer* renderer, FontLibrary& fonts) : renderer_(renderer), fonts_(fonts) {}

TextPainter::~TextPainter() {
  // The renderer must still exist here, because destroying it frees its textures.
  for (auto& [key, entry] : textures_)
    if (entry.texture) SDL_DestroyTexture(entry.texture);
}

const TextLayout& TextPainter::Layout(const std::vector<TextRun>& runs, float pxPerUnit, float maxWidth,
                                      float lineSpacing, const FontFace* face) {
  std::string key = LayoutKey(runs, pxPerUnit, maxWidth, lineSpacing, face);
  auto it = layouts_.find(key);
  if (it == layouts_.end())
    it = layouts_.emplace(std::move(key), CachedLayout{Build(runs, pxPerUnit, maxWidth, lineSpacing, face), 0}).first;
  it->second.lastUse = frame_;
  return it->second.layout;
}

TextLayout TextPainter::Build(const std::vector<TextRun>& runs, float pxPerUnit, float maxWidth, float lineSpacing,
                              const FontFace* face) {
  TextLayout layout;
  struct LineMetrics {
    float ascent = 0, descent = 0, skip = 0;
  };
  std::vector<LineMetrics> metrics(1);
  layout.lines.emplace_back();
  // -1 matches no run, so the first token on a line opens a new piece.
  int lastRun = -1;

  auto newLine = [&] {
    layout.lines.emplace_back();
    metrics.emplace_back();
    lastRun = -1;
  };

  for (size_t r = 0; r < runs.size(); ++r) {
    const TextRun& run = runs[r];
    FontFace runFace = face ? *face : FontLibrary::FaceFor(run.style.bold, run.style.italic);
    // Size 30 at 0.5 pixels per unit asks for a 15 pixel font; tiny results are held at 1.
    int px = std::max(1, static_cast<int>(std::lround(static_cast<float>(run.style.size) * pxPerUnit)));
    TTF_Font* font = fonts_.Get(runFace, px);
    // Without a font the whole run is left out, its line breaks included.
    if (!font) continue;
    // SDL_ttf reports descent as a negative number; it is stored here as a positive distance.
    LineMetrics runMetrics{static_cast<float>(TTF_FontAscent(font)), static_cast<float>(-TTF_FontDescent(font)),
                           static_cast<float>(TTF_FontLineSkip(font))};
    for (const std::string& token : Tokens(run.text)) {
      LineMetrics& m = metrics.back();
      // This comes before the line break test, so a blank line takes its height from the font of
      // its own break.
      m.ascent = std::max(m.ascent, runMetrics.ascent);
      m.descent = std::max(m.descent, runMetrics.descent);
      m.skip = std::max(m.skip, runMetrics.skip);
      if (token == "\n") {
        newLine();
        continue;
      }
      float w = MeasureWidth(font, token);
      TextLayout::Line& line = layout.lines.back();
      size_t lastNonSpace = token.find_last_not_of(' ');
      // Trailing spaces are left out of the fit test. With a limit of 100 and a line at 60, a word
      // 38 wide fits even if its space brings it to 42.
      float inkWidth = lastNonSpace == std::string::npos ? 0 : MeasureWidth(font, token.substr(0, lastNonSpace + 1));
      // A limit of zero or less turns wrapping off. The first word on a line is placed even when
      // it is too wide, so it does not leave an empty line before it.
      if (maxWidth > 0 && line.width > 0 && line.width + inkWidth > maxWidth + 0.5f) {
        newLine();
        LineMetrics& fresh = metrics.back();
        fresh = runMetrics;
        if (lastNonSpace == std::string::npos) continue;  // spaces at a wrap vanish
      }
      // Fetched again because newLine may have grown the vector and left the earlier reference
      // dangling.
      TextLayout::Line& current = layout.lines.back();
      // Tokens of one run on one line are merged, so they are rendered as a single texture.
      bool joins = lastRun == static_cast<int>(r) && !layout.pieces.empty();
      if (joins) {
        TextPiece& piece = layout.pieces.back();
        piece.text += token;
        piece.width += w;
      } else {
        TextPiece piece;
        piece.text = token;
        piece.face = runFace;
        piece.px = px;
        piece.color = run.style.color;
        piece.line = static_cast<int>(layout.lines.size()) - 1;
        piece.x = current.width;
        piece.width = w;
        piece.height = static_cast<float>(TTF_FontHeight(font));
        piece.y = runMetrics.ascent;  // the piece's ascent; placed on the baseline below
        layout.pieces.push_back(std::move(piece));
        lastRun = static_cast<int>(r);
      }
      current.width += w;
    }
  }

  // Lines stack by the tallest font on each; pieces sit on a shared baseline.
  std::vector<float> lineTop(layout.lines.size(), 0);
  float y = 0;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const LineMetrics& m = metrics[i];
    float height = std::max(m.skip, m.ascent + m.descent);
    // The spacing factor applies between lines only; the last line keeps its plain height.
    layout.lines[i].height = height * (i + 1 < layout.lines.size() ? lineSpacing : 1.f);
    lineTop[i] = y;
    y += layout.lines[i].height;
    // Trailing spaces do not count toward the width a line is aligned by.
    layout.width = std::max(layout.width, layout.lines[i].width);
  }
  layout.height = y;
  for (TextPiece& piece : layout.pieces) {
    const LineMetrics& m = metrics[piece.line];
    // On a first line with ascent 24, a piece of ascent 15 moves down to 9, so both baselines meet
    // at 24.
    piece.y = lineTop[piece.line] + (m.ascent - piece.y);
  }
  return layout;
}

SDL_Texture* TextPainter::Texture(const TextPiece& piece) {
  // Alpha is fixed at 1 and left out of the key, so a fading text keeps using the same texture.
  const SDL_Color rgb = ToSdlColor({piece.color.r, piece.color.g, piece.color.b, 1});
  std::string key = std::to_string(static_cast<int>(piece.face)) + ':' + std::to_string(piece.px) + ':' +
                    std::to_string(rgb.r << 16 | rgb.g << 8 | rgb.b) + ':' + piece.text;
  auto it = textures_.find(key);
  if (it == textures_.end()) {
    SDL_Texture* texture = nullptr;
    if (TTF_Font* font = fonts_.Get(piece.face, piece.px)) {
      if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, piece.text.c_str(), rgb)) {
        texture = SDL_CreateTextureFromSurface(renderer_, surface);
        SDL_FreeSurface(surface);
        if (texture) {
          SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
          // Draw may scale the copy by the box's scale, hence the linear filter.
          SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        }
      }
    }
    // A failed render is stored as null too, so it is not retried until the entry expires; Draw
    // skips it.
    it = textures_.emplace(std::move(key), CachedTexture{texture, 0}).first;
  }
  it->second.lastUse = frame_;
  return it->second.texture;
}

void TextPainter::Draw(const DrawTarget& target, const TextLayout& layout, const TextBox& box, TextAlignment alignment,
                       float alpha) {
  if (layout.pieces.empty() || box.scale <= 0) return;
  // Alignments run row by row: value 5 gives 5 % 3 = 2, right, and 5 / 3 = 1, middle.
  int a = static_cast<int>(alignment);
  float hAlign = static_cast<float>(a % 3) * 0.5f;  // left, centre, right
  float vAlign = static_cast<float>(a / 3) * 0.5f;  // upper, middle, lower
  float s = box.scale;
  // For a box at y 100 and 50 high with a block of 30, middle alignment puts the top at 150 - 10 =
  // 140. A block taller than the box spills equally at both ends.
  float blockTop = box.y + box.height - (box.height - layout.height * s) * vAlign;
  for (const TextPiece& piece : layout.pieces) {
    SDL_Texture* texture = Texture(piece);
    if (!texture) continue;
    int tw = 0, th = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    float lineWidth = layout.lines[piece.line].width;
    float x = box.x + (box.width - lineWidth * s) * hAlign + piece.x * s;
    float top = blockTop - piece.y * s;
    // The colour is in the texture; only a fade modulates the copy.
    const Color tint{1, 1, 1, piece.color.a * alpha};
    // The position is rounded to whole pixels, so text at scale 1 is copied without blur. The rect
    // starts at its lower edge, one texture height below the top.
    target.TextureRect(texture, std::round(x), std::round(top - static_cast<float>(th) * s),
                       static_cast<float>(tw) * s, static_cast<float>(th) * s, tint);
  }
}

void TextPainter::EndFrame() {
  ++frame_;
  if (frame_ % kTrimEvery != 0) return;
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (frame_ - it->second.lastUse > kKeepFrames) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  // Layouts hold no textures, as Draw looks those up by piece, so each cache can drop entries
  // without regard to the other.
  for (auto it = layouts_.begin(); it != layouts_.end();)
    it = frame_ - it->second.lastUse > kKeepFrames ? layouts_.erase(it) : std::next(it);
}

}  // namespace engine::sdl
