/*
 * Finds the font file for each face on disk and hands out fonts opened at a given pixel size. Get
 * looks first among the opened fonts, then among the files already searched for, and only then
 * walks the directories through FindFile. Failures are remembered like successes, so a missing
 * font does not cost a disk search for every text drawn.
 */
#include "platform/frontend/sdl/font_library.hpp"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/core/log.hpp"

namespace engine::sdl {

namespace fs = std::filesystem;

namespace {

const char* FileName(FontFace face) {
  switch (face) {
    case FontFace::Regular: return "DejaVuSans.ttf";
    case FontFace::Bold: return "DejaVuSans-Bold.ttf";
    case FontFace::Italic: return "DejaVuSans-Oblique.ttf";
    case FontFace::BoldItalic: return "DejaVuSans-BoldOblique.ttf";
    case FontFace::Mono: return "DejaVuSansMono.ttf";
  }
  return "DejaVuSans.ttf";
}

std::optional<fs::path> FindIn(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // The direct path is tried first, which saves the walk below. Errors go to `ec` instead of being
  // thrown.
  if (fs::is_regular_file(dir / name, ec)) return dir / name;
  if (!fs::is_directory(dir, ec)) return std::nullopt;
  // Distributions differ in the subfolder (truetype/dejavu, dejavu, TTF).
  for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    // Entries directly in `dir` have depth 0, so files up to four folders down are considered; a
    // folder deeper than that is not entered.
    if (it.depth() > 3) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().filename() == name && it->is_regular_file(ec)) return it->path();
  }
  return std::nullopt;
}

}  // namespace

FontLibrary::FontLibrary() = default;

// The library owns the fonts, so pointers from Get end with it. Entries that failed to open are
// null.
FontLibrary::~FontLibrary() {
  for (auto& [key, font] : open_)
    if (font) TTF_CloseFont(font);
}

std::vector<fs::path> FontLibrary::SearchDirectories() {
  std::vector<fs::path> dirs;
  // Order is priority, as FindFile stops at the first directory with the file. Unset or empty
  // variables add nothing.
  if (const char* own = std::getenv("TARVEL_FONT_DIR"); own && *own) dirs.emplace_back(own);
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) dirs.push_back(fs::path(data) / "fonts");
  if (const char* home = std::getenv("HOME"); home && *home) {
    dirs.push_back(fs::path(home) / ".local/share/fonts");
    dirs.push_back(fs::path(home) / ".fonts");
  }
  dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
  dirs.emplace_back("/usr/share/fonts");
  dirs.emplace_back("/usr/local/share/fonts");
  return dirs;
}

std::optional<fs::path> FontLibrary::FindFile(FontFace face) {
  for (const fs::path& dir : SearchDirectories())
    if (auto found = FindIn(dir, FileName(face))) return found;
  return std::nullopt;
}

FontFace FontLibrary::FaceFor(bool bold, bool italic) {
  if (bold && italic) return FontFace::BoldItalic;
  if (bold) return FontFace::Bold;
  if (italic) return FontFace::Italic;
  return FontFace::Regular;
}

// Answers from what Get has looked up: false for a face not yet requested, true for a styled one
// that fell back to the regular file.
bool FontLibrary::HasFace(FontFace face) const {
  auto it = files_.find(face);
  return it != files_.end() && it->second.has_value();
}

TTF_Font* FontLibrary::Get(FontFace face, int pixelSize) {
  // Clamped before the key is made, so sizes 0 and 1 share one entry.
  pixelSize = std::clamp(pixelSize, 1, 512);
  auto key = std::make_pair(face, pixelSize);
  if (auto it = open_.find(key); it != open_.end()) return it->second;

  auto file = files_.find(face);
  if (file == files_.end()) {
    file = files_.emplace(face, FindFile(face)).first;
    // A styled face may be missing where the regular one exists.
    if (!file->second && face != FontFace::Regular && face != FontFace::Mono)
      file->second = FindFile(FontFace::Regular);
  }
  TTF_Font* font = nullptr;
  if (!file->second) {
    if (!reportedMissing_) {
      // One flag serves all faces: only the first missing one is logged.
      reportedMissing_ = true;
      Log::Error(std::string("Font ") + FileName(face) +
                 " not found (install fonts-dejavu-core or set TARVEL_FONT_DIR); its text is not drawn");
    }
  } else {
    font = TTF_OpenFont(file->second->string().c_str(), pixelSize);
    if (!font) Log::Error("Cannot open the font " + file->second->string() + ": " + TTF_GetError());
  }
  // A null is stored too, so a font that cannot be opened is tried and logged once per face and
  // size.
  open_[key] = font;
  return font;
}

}  // namespace engine::sdl
