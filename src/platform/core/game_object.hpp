// Scene objects: a name, an active flag, a transform and owned components.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/transform.hpp"

namespace engine {

class Scene;

class GameObject : public Object {
 public:
  // A new active object, a root of the scene being built (or the active
  // scene), or a child of `parent` with identity local placement.
  static GameObject* Create(std::string name, Transform* parent = nullptr);

  // Marks an object (and its children) or a component for destruction at the
  // end of the frame.
  static void Destroy(Object* object);
  // The first active object with this name, or at this path from a root
  // ("Canvas/PopupCanvas"); null if none.
  static GameObject* Find(std::string_view nameOrPath);
  // Keeps a root object across scene changes; no effect on a child.
  static void DontDestroyOnLoad(GameObject* object);

  template <class T>
  static std::vector<T*> FindObjectsOfType(bool includeInactive = false);
  template <class T>
  static T* FindObjectOfType(bool includeInactive = false) {
    auto all = FindObjectsOfType<T>(includeInactive);
    return all.empty() ? nullptr : all.front();
  }

  ~GameObject() override;

  std::string name;
  Transform* const transform;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);
  Scene* scene() const { return scene_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  std::vector<T*> GetComponents() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;
  const std::vector<std::unique_ptr<Behaviour>>& components() const { return components_; }

 private:
  friend class Runtime;
  friend class Transform;
  friend class Behaviour;
  explicit GameObject(std::string name);
  void Attach(Behaviour* component);  // registers a freshly made component
  static GameObject*& Constructing();
  void SetSceneInternal(Scene* scene) { scene_ = scene; }
  static std::vector<GameObject*> AllLoaded();

  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  Scene* scene_ = nullptr;
  std::unique_ptr<Transform> transformStorage_;
  std::vector<std::unique_ptr<Behaviour>> components_;
};

namespace detail {
template <class T>
concept HasComponentKind = requires {
  { T::kComponentKind } -> std::convertible_to<uint32_t>;
  typename T::ComponentKindOf;
} && std::is_same_v<typename T::ComponentKindOf, T>;

// `c` as a T, or null.
template <class T>
T* ComponentAs(Behaviour* c) {
  if constexpr (HasComponentKind<T>) return (c->componentKinds() & T::kComponentKind) ? static_cast<T*>(c) : nullptr;
  else return dynamic_cast<T*>(c);
}
}  // namespace detail

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  static_assert(std::is_base_of_v<Behaviour, T>, "components derive from engine::Behaviour");
  GameObject*& constructing = Constructing();
  GameObject* previous = constructing;
  constructing = this;
  std::unique_ptr<T> made;
  try {
    made = std::make_unique<T>(std::forward<Args>(args)...);
  } catch (...) {
    constructing = previous;
    throw;
  }
  constructing = previous;
  T* raw = made.get();
  raw->unusedHooks_ |= Behaviour::HooksNotOverridden<T>();
  components_.push_back(std::move(made));
  Attach(raw);
  return raw;
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (auto* t = detail::ComponentAs<T>(c.get()); t && !c->IsDestroyMarked()) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (auto* t = detail::ComponentAs<T>(c.get()); t && !c->IsDestroyMarked()) out.push_back(t);
  return out;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* t : GetComponents<T>()) out.push_back(t);
  for (Transform* child : transform->children()) {
    auto sub = child->gameObject->GetComponentsInChildren<T>(includeInactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  auto all = GetComponentsInChildren<T>(includeInactive);
  return all.empty() ? nullptr : all.front();
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const Transform* t = transform; t; t = t->parent())
    if (T* c = t->gameObject->GetComponent<T>()) return c;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
  std::vector<T*> out;
  for (GameObject* go : AllLoaded()) {
    if (!includeInactive && !go->activeInHierarchy_) continue;
    for (T* t : go->GetComponents<T>()) out.push_back(t);
  }
  return out;
}

}  // namespace engine
