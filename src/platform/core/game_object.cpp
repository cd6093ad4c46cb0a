/*
 * Creates, finds and activates scene objects together with the current Runtime. Create hands a new
 * object to the runtime and lists it among a scene's roots; activity changes, new components and
 * destruction are reported to the runtime afterwards. Creating an object without a runtime throws,
 * while lookups then come back empty.
 */
#include "platform/core/game_object.hpp"

#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene.hpp"

namespace engine {

namespace {
Runtime& RequireRuntime() {
  Runtime* rt = Runtime::Current();
  if (!rt) throw std::logic_error("scene objects need a running engine::Runtime");
  return *rt;
}
}  // namespace

GameObject*& GameObject::Constructing() {
  static GameObject* current = nullptr;
  return current;
}

// Members initialise in declaration order: the raw pointer is made first, then transformStorage_
// takes ownership of the same Transform.
GameObject::GameObject(std::string n)
    : name(std::move(n)), transform(new Transform(this)), transformStorage_(transform) {}

GameObject::~GameObject() {
  // Components go before the transform, so their destructors can still use it.
  components_.clear();
  transformStorage_.reset();
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
  Runtime& rt = RequireRuntime();
  auto* go = new GameObject(std::move(name));
  rt.Adopt(go);
  Scene* scene = rt.sceneForNewObjects();
  go->scene_ = scene;
  if (scene) scene->roots_.push_back(go->transform);
  if (parent) go->transform->SetParent(parent, false);
  return go;
}

void GameObject::Destroy(Object* object) {
  if (!object) return;
  RequireRuntime().MarkDestroy(object);
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
  Runtime* rt = Runtime::Current();
  if (!rt) return nullptr;
  if (!nameOrPath.empty() && nameOrPath.front() == '/') nameOrPath.remove_prefix(1);
  size_t slash = nameOrPath.find('/');
  if (slash == std::string_view::npos) {
    for (GameObject* go : rt->AllLoadedInOrder())
      if (go->activeInHierarchy_ && go->name == nameOrPath) return go;
    return nullptr;
  }
  std::string_view rootName = nameOrPath.substr(0, slash);
  // "Canvas/Popup/Title" splits into the root "Canvas" and the rest "Popup/Title".
  std::string_view rest = nameOrPath.substr(slash + 1);
  std::vector<Scene*> scenes = rt->loadedScenes();
  for (Scene* s : scenes)
    for (Transform* root : s->roots()) {
      if (root->gameObject->name != rootName || !root->gameObject->activeInHierarchy_) continue;
      // A matching root without an active object at the path does not end the search; later roots
      // of the same name are tried.
      if (Transform* t = root->Find(rest); t && t->gameObject->activeInHierarchy_) return t->gameObject;
    }
  return nullptr;
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  Runtime& rt = RequireRuntime();
  if (object->transform->parent()) {
    Log::Message("DontDestroyOnLoad only works for root objects: '" + object->name + "' stays in its scene");
    return;
  }
  Scene* target = rt.persistentScene();
  if (object->scene_ == target) return;
  if (object->scene_) object->scene_->RemoveRoot(object->transform);
  target->roots_.push_back(object->transform);
  // Each object holds its own scene pointer, so the whole subtree is walked, not just the root.
  std::vector<Transform*> stack{object->transform};
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    t->gameObject->scene_ = target;
    for (Transform* c : t->children()) stack.push_back(c);
  }
}

void GameObject::SetActive(bool value) {
  // Setting the same value again returns before the layout mark and the runtime call.
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  transform->NoteStructureChange();
  RequireRuntime().OnActivationChanged(this);
}

void GameObject::Attach(Behaviour* component) { RequireRuntime().OnComponentAdded(component); }

std::vector<GameObject*> GameObject::AllLoaded() {
  Runtime* rt = Runtime::Current();
  return rt ? rt->AllLoadedInOrder() : std::vector<GameObject*>{};
}

}  // namespace engine
