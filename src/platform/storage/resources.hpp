// Packaged resources by path: text assets from the assets directory, and
// templates ("prefabs") as registered builder functions. Paths have no
// extension ("Config/GameConfig" is assets/Config/GameConfig.json).
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class GameObject;
class Transform;

class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Resources {
 public:
  // The text of assets/<path>.json, .txt or .bytes (first found), or nothing.
  // A path that leaves the assets directory ("..", absolute) finds nothing.
  static std::optional<std::string> LoadText(std::string_view path);

  using PrefabBuilder = std::function<GameObject*()>;
  // A template builder makes a fresh object tree and returns its root.
  static void RegisterPrefab(const std::string& path, PrefabBuilder builder);
  static bool HasPrefab(std::string_view path);
  static std::vector<std::string> PrefabPaths();
  // A copy of the template under `parent` (local placement kept); its
  // creation steps run before this returns. Unknown path: ResourceError.
  static GameObject* Instantiate(std::string_view path, Transform* parent = nullptr);
  // The template's root name without building it (the last path segment
  // unless the builder is asked), e.g. for names derived from templates.
  static std::string PrefabName(std::string_view path);

  static bool IsSafeRelativePath(std::string_view path);
  static void ClearPrefabs();
};

}  // namespace engine
