#include "platform/core/paths.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "build_settings.hpp"

namespace engine {
namespace {

constexpr const char* kDefaultFolderName = "tarvel-lift";

std::mutex g_mutex;  // guards the settings below
std::optional<std::filesystem::path> g_data;
std::optional<std::filesystem::path> g_assets;
bool g_sourceTreeAssets = true;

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

std::filesystem::path Paths::DataHome(const std::string& name) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / name;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / name;
}

std::string Paths::MakePrivateDirectory(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return "";
  // Parents first, each made 0700 by this call: mkdir's mode is cut by the
  // umask, so the mode is set again after each.
  fs::path made;
  for (const fs::path& part : dir) {
    made /= part;
    if (fs::is_directory(made, ec)) continue;
    if (!fs::create_directory(made, ec) && ec) return "cannot make " + made.string() + ": " + ec.message();
    fs::permissions(made, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  return fs::is_directory(dir, ec) ? "" : "cannot make " + dir.string();
}

std::filesystem::path Paths::DataDirectory() {
  std::filesystem::path dir;
  {
    std::lock_guard lock(g_mutex);
    dir = g_data ? *g_data : DataHome(kDefaultFolderName);
  }
  MakePrivateDirectory(dir);  // a folder that cannot be made is the store's matter: it says so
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
  if (!g_sourceTreeAssets || std::filesystem::is_directory(beside, ec)) return beside;
  return std::filesystem::path(build_settings::SOURCE_DIR) / "assets";
}

void Paths::UseSourceTreeAssets(bool use) {
  std::lock_guard lock(g_mutex);
  g_sourceTreeAssets = use;
}

void Paths::SetAssetsDirectory(const std::filesystem::path& dir) {
  std::lock_guard lock(g_mutex);
  g_assets = dir;
}

void Paths::Reset() {
  std::lock_guard lock(g_mutex);
  g_data.reset();
  g_assets.reset();
  g_sourceTreeAssets = true;
}

}  // namespace engine
