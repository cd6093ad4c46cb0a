/*
 * Works out the data and assets directories. An override set by the caller wins; otherwise the
 * environment, the executable's place or the source tree decides. One mutex guards both overrides,
 * and Reset returns to the defaults.
 */
#include "platform/core/paths.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "build_settings.hpp"

namespace engine {
namespace {

std::mutex g_mutex;  // guards the two overrides
std::optional<std::filesystem::path> g_data;
std::optional<std::filesystem::path> g_assets;

std::filesystem::path DefaultDataDirectory() {
  // An empty variable counts as unset, here and for HOME below.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return std::filesystem::path(xdg) / "tarvel-lift";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "tarvel-lift";
}

// Read once: the link is the same for the whole process, and every asset's
// path started with reading it again.
std::filesystem::path ExecutableDirectory() {
  // A failed read is remembered too; the current directory is then asked for again on each call.
  static const std::optional<std::filesystem::path> dir = []() -> std::optional<std::filesystem::path> {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return exe.parent_path();
  }();
  return dir ? *dir : std::filesystem::current_path();
}

}  // namespace

std::filesystem::path Paths::DataDirectory() {
  std::filesystem::path dir;
  {
    // The lock covers only the choice of path; the file system work below runs on a copy.
    std::lock_guard lock(g_mutex);
    dir = g_data ? *g_data : DefaultDataDirectory();
  }
  std::error_code ec;
  // create_directories returns true only if it made something, so a directory that already exists
  // keeps its mode.
  if (!std::filesystem::is_directory(dir, ec) && std::filesystem::create_directories(dir, ec))
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  return dir;
}

void Paths::KeepPrivate(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow links, so a link is left alone, and so is its target.
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return;
  if ((status.permissions() & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none) return;
  // Only these bits go, the owner's stay: 0644 becomes 0600.
  fs::permissions(file, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ec);
}

void Paths::SetDataDirectory(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_data = dir;
}

std::filesystem::path Paths::AssetsDirectory() {
  std::lock_guard lock(g_mutex);
  if (g_assets) return *g_assets;
  auto beside = ExecutableDirectory() / "assets";
  std::error_code ec;
  // A build run without assets beside the executable falls back to the source tree.
  if (std::filesystem::is_directory(beside, ec)) return beside;
  return std::filesystem::path(build_settings::SOURCE_DIR) / "assets";
}

void Paths::SetAssetsDirectory(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_assets = dir;
}

void Paths::Reset() {
  std::lock_guard lock(g_mutex);
  g_data.reset();
  g_assets.reset();
}

}  // namespace engine
