// Scenes: registered by name with a builder; loaded asynchronously, the switch
// happening at the end of a frame. A scene owns its root objects, except
// those marked to survive scene changes, which move to a persistent scene.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Transform;

class Scene {
 public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }
  bool isLoaded() const { return loaded_; }
  std::vector<GameObject*> GetRootGameObjects() const;
  const std::vector<Transform*>& roots() const { return roots_; }

 private:
  friend class Runtime;
  friend class Transform;
  friend class GameObject;
  void RemoveRoot(Transform* t);
  std::string name_;
  bool loaded_ = true;
  std::vector<Transform*> roots_;
};

class AsyncOperation {
 public:
  bool isDone() const { return done_; }
  float progress() const { return progress_; }
  const std::string& sceneName() const { return sceneName_; }

 private:
  friend class Runtime;
  std::string sceneName_;
  bool done_ = false;
  float progress_ = 0;
};

class SceneManagement {
 public:
  using Builder = std::function<void()>;
  // A scene builder makes the scene's objects with GameObject::Create; their
  // creation steps run when it returns.
  static void Register(const std::string& name, Builder builder);
  static bool Exists(const std::string& name);
  static const Builder* Find(const std::string& name);
  static void ClearRegistry();

  // Replaces the loaded scenes at the end of the current frame.
  static std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
  static Scene* GetActiveScene();
};

}  // namespace engine
