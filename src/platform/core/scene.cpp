/*
 * Keeps the process-wide table of scene builders by name, and passes scene loads and active-scene
 * queries to the current Runtime, which does the work.
 */
#include "platform/core/scene.hpp"

#include <algorithm>
#include <map>

#include "platform/core/game_object.hpp"
#include "platform/core/runtime.hpp"

namespace engine {

std::vector<GameObject*> Scene::GetRootGameObjects() const {
  std::vector<GameObject*> out;
  for (Transform* t : roots_) out.push_back(t->gameObject);
  return out;
}

// Keeps the order of the other roots; a transform that is not a root changes nothing.
void Scene::RemoveRoot(Transform* t) { roots_.erase(std::remove(roots_.begin(), roots_.end(), t), roots_.end()); }

namespace {
// The table is made at first use, so registering from another file's static initialiser works in
// any order.
std::map<std::string, SceneManagement::Builder>& Registry() {
  static std::map<std::string, SceneManagement::Builder> registry;
  return registry;
}
}  // namespace

// Registering a name again replaces its builder.
void SceneManagement::Register(const std::string& name, Builder builder) { Registry()[name] = std::move(builder); }

bool SceneManagement::Exists(const std::string& name) { return Registry().count(name) > 0; }

// The pointer stays valid while other names are registered, until ClearRegistry.
const SceneManagement::Builder* SceneManagement::Find(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : &it->second;
}

void SceneManagement::ClearRegistry() { Registry().clear(); }

std::shared_ptr<AsyncOperation> SceneManagement::LoadSceneAsync(const std::string& name) {
  Runtime* rt = Runtime::Current();
  // With no runtime the caller still gets an operation, one that is not done, instead of null.
  if (!rt) return std::make_shared<AsyncOperation>();
  return rt->RequestSceneLoad(name);
}

Scene* SceneManagement::GetActiveScene() {
  Runtime* rt = Runtime::Current();
  return rt ? rt->activeScene() : nullptr;
}

}  // namespace engine
