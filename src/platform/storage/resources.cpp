/*
 * Reads text assets from disk afresh on each call and builds object trees from registered
 * functions. The functions sit in one process-wide map: registering fills it, and instantiating
 * looks a path up there and hands the builder to the current runtime. A text that is not found
 * comes back as nothing, while a template that cannot be built throws ResourceError.
 */
#include "platform/storage/resources.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include "platform/core/game_object.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/runtime.hpp"

namespace engine {

namespace {
// Built on its first call, so a registration made during static initialisation finds the map
// ready. The transparent std::less<> lets a string_view be looked up without making a string.
std::map<std::string, Resources::PrefabBuilder, std::less<>>& Prefabs() {
  static std::map<std::string, Resources::PrefabBuilder, std::less<>> prefabs;
  return prefabs;
}
}  // namespace

bool Resources::IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  // The bound is <= so that a trailing slash gets one more pass: for "a/", start becomes 2, equal
  // to the size, and the empty last part is refused just as the middle of "a//b" is.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  if (!IsSafeRelativePath(path)) return std::nullopt;
  const auto base = Paths::AssetsDirectory() / std::string(path);
  for (const char* ext : {".json", ".txt", ".bytes"}) {
    // The extension is appended, not substituted, so a dot in the name stays: "a.b" tries
    // "a.b.json" first.
    std::ifstream in(base.string() + ext, std::ios::binary);
    if (!in) continue;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives an empty text, which a caller can tell from the nullopt of no file.
    return text.str();
  }
  return std::nullopt;
}

// Registering a path again replaces its builder.
void Resources::RegisterPrefab(const std::string& path, PrefabBuilder builder) { Prefabs()[path] = std::move(builder); }

bool Resources::HasPrefab(std::string_view path) { return Prefabs().find(path) != Prefabs().end(); }

std::vector<std::string> Resources::PrefabPaths() {
  std::vector<std::string> out;
  for (auto& [path, _] : Prefabs()) out.push_back(path);
  return out;
}

GameObject* Resources::Instantiate(std::string_view path, Transform* parent) {
  auto it = Prefabs().find(path);
  if (it == Prefabs().end()) throw ResourceError("no template at path '" + std::string(path) + "'");
  Runtime* rt = Runtime::Current();
  if (!rt) throw ResourceError("templates need a running runtime");
  GameObject* root = rt->Instantiate(it->second, parent);
  if (!root) throw ResourceError("template '" + std::string(path) + "' built nothing");
  return root;
}

// Works on the text alone, so the path need not be registered: "UI/Panel/Row" gives "Row".
std::string Resources::PrefabName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void Resources::ClearPrefabs() { Prefabs().clear(); }

}  // namespace engine
