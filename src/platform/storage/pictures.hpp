// Pictures by path, with their pixel size: registered from code (icons
// generated at start-up, with or without RGBA pixels) or found as
// assets/<path>.png, whose size is read from the file's header and whose
// pixels the desktop front-end loads itself. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct Picture {
  std::string path;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;   // width * height * 4 bytes, row 0 at the top; or empty
  std::filesystem::path file;  // the PNG under assets/, or empty for a picture made in code
};

class Pictures {
 public:
  // Adds or replaces a picture. A size below 1 pixel is refused (null and a
  // log line); pixels that do not match the size are dropped with a log line.
  static std::shared_ptr<const Picture> Register(const std::string& path, int width, int height,
                                                 std::vector<uint8_t> rgba = {});
  // The registered picture, else assets/<path>.png; null with one log line
  // when neither exists (or the file is not a PNG).
  static std::shared_ptr<const Picture> Load(std::string_view path);
  static bool IsRegistered(std::string_view path);
  static void Clear();
};

}  // namespace engine
