/*
 * Keeps one registry of pictures by path, filled from code or, on first request, from PNG files in
 * the assets directory. Load looks in the registry first and goes to disk only on a miss; a file
 * that passes is registered, so later loads skip the disk. For files only the header is read, and
 * the pixels stay empty.
 */
#include "platform/storage/pictures.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/storage/resources.hpp"

namespace engine {

namespace {
using Registry = std::map<std::string, std::shared_ptr<const Picture>, std::less<>>;

Registry& Registered() {
  static Registry pictures;
  return pictures;
}

uint32_t BigEndian32(const unsigned char* p) {
  // Each byte is widened before the shift, since a plain int could overflow when the top byte is
  // 128 or more.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Width and height from the IHDR chunk, which a PNG must start with.
bool ReadPngSize(const std::filesystem::path& file, int& width, int& height) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::array<unsigned char, 24> head{};
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  if (!std::equal(std::begin(kSignature), std::end(kSignature), head.begin())) return false;
  // After the 8-byte signature come the chunk length at 8, its type at 12, the width at 16 and the
  // height at 20, which makes the 24 bytes read.
  if (std::string_view(reinterpret_cast<const char*>(head.data() + 12), 4) != "IHDR") return false;
  uint32_t w = BigEndian32(head.data() + 16), h = BigEndian32(head.data() + 20);
  // Sides from 1 to 65,536 pass, so the casts to int below cannot overflow.
  if (w == 0 || h == 0 || w > 1u << 16 || h > 1u << 16) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

std::shared_ptr<const Picture> LoadFile(std::string_view path) {
  // Checked before the path is joined to the assets directory. Failures are not remembered, so
  // each new request looks and logs again.
  if (!Resources::IsSafeRelativePath(path)) {
    Log::Error("Picture not found: '" + std::string(path) + "' is not a path inside the assets directory");
    return nullptr;
  }
  auto file = Paths::AssetsDirectory() / (std::string(path) + ".png");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    Log::Error("Picture not found: " + std::string(path));
    return nullptr;
  }
  auto picture = std::make_shared<Picture>();
  if (!ReadPngSize(file, picture->width, picture->height)) {
    Log::Error("Picture '" + std::string(path) + "' is not a readable PNG: " + file.string());
    return nullptr;
  }
  picture->path = std::string(path);
  picture->file = file;
  Registered()[picture->path] = picture;
  return picture;
}
}  // namespace

std::shared_ptr<const Picture> Pictures::Register(const std::string& path, int width, int height,
                                                  std::vector<uint8_t> rgba) {
  if (width < 1 || height < 1) {
    Log::Error("Picture '" + path + "' refused: size " + std::to_string(width) + "x" + std::to_string(height));
    return nullptr;
  }
  auto picture = std::make_shared<Picture>();
  picture->path = path;
  picture->width = width;
  picture->height = height;
  // Widened before multiplying: 40,000 x 40,000 x 4 is 6,400,000,000, too much for a 32-bit int.
  size_t expected = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (!rgba.empty() && rgba.size() != expected) {
    Log::Error("Picture '" + path + "': " + std::to_string(rgba.size()) + " bytes of pixels for " +
               std::to_string(width) + "x" + std::to_string(height) + " (expected " + std::to_string(expected) +
               "); pixels dropped");
    // The picture is still registered with its size, only without pixels.
    rgba.clear();
  }
  picture->rgba = std::move(rgba);
  // Replaces an entry of the same path; holders of the old picture keep it alive through their
  // shared pointer.
  Registered()[path] = picture;
  return picture;
}

std::shared_ptr<const Picture> Pictures::Load(std::string_view path) {
  if (auto it = Registered().find(path); it != Registered().end()) return it->second;
  return LoadFile(path);
}

bool Pictures::IsRegistered(std::string_view path) { return Registered().find(path) != Registered().end(); }

void Pictures::Clear() { Registered().clear(); }

}  // namespace engine
