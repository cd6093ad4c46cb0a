// The font the game's text is drawn in: DejaVu Sans (regular, bold, oblique,
// bold oblique) and DejaVu Sans Mono for the debug console, found at run time
// in the usual font directories (TARVEL_FONT_DIR first). Fonts are opened
// per pixel size on first use and kept. A missing font is logged once; text
// in it is then not drawn.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine::sdl {

enum class FontFace { Regular, Bold, Italic, BoldItalic, Mono };

class FontLibrary {
 public:
  FontLibrary();
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // Null when the face has no file (logged once) or cannot be opened.
  TTF_Font* Get(FontFace face, int pixelSize);
  bool HasFace(FontFace face) const;

  static FontFace FaceFor(bool bold, bool italic);
  // The file of a face, searched in the usual places.
  static std::optional<std::filesystem::path> FindFile(FontFace face);
  static std::vector<std::filesystem::path> SearchDirectories();

 private:
  std::map<FontFace, std::optional<std::filesystem::path>> files_;
  std::map<std::pair<FontFace, int>, TTF_Font*> open_;
  bool reportedMissing_ = false;
};

}  // namespace engine::sdl
