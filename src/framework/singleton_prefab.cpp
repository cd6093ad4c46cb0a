/*
 * Supplies the object that carries a SingletonPrefab instance when none of the class's name is
 * found: MakeFromTemplate copies and places a declared template, and PrepareHolder names the
 * result, or creates an object when given null.
 */
#include "framework/singleton_prefab.hpp"

#include "platform/core/transform.hpp"

namespace TarvelCommon::detail {

engine::GameObject* MakeFromTemplate(std::string_view className, const PrefabAttribute& prefab) {
  const std::string path(prefab.name.empty() ? className : prefab.name);
  // Declared outside the try, so a copy whose placement throws is still returned and used.
  engine::GameObject* copy = nullptr;
  try {
    copy = engine::Resources::Instantiate(path);
    engine::GameObject* parent = engine::GameObject::Find("PopupCanvas");
    if (!parent) parent = engine::GameObject::Find("Canvas");
    if (parent) {
      copy->transform->SetParent(parent->transform, true);
      // SetParent kept the world placement, so scale and position are reset relative to the canvas
      // afterwards.
      copy->transform->SetLocalScale({1, 1, 1});
      copy->transform->SetLocalPosition({0, 0, 0});
      copy->transform->SetSiblingIndex(prefab.siblingIndex);
    }
  } catch (const std::exception& e) {
    engine::Log::Error(std::string(className) + ": cannot make it from the template \"" + path + "\": " + e.what());
  }
  return copy;
}

engine::GameObject* PrepareHolder(engine::GameObject* holder, const std::string& className) {
  if (!holder) holder = engine::GameObject::Create(className);
  // FindOrMakeHolder searches by this name, which a template's copy need not have.
  holder->name = className;
  // A child stays with its parent's scene; only a root can be kept.
  if (!holder->transform->parent()) engine::GameObject::DontDestroyOnLoad(holder);
  return holder;
}

}  // namespace TarvelCommon::detail
