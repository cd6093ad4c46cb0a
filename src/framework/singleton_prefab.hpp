// A scene class with one instance, found or made on first use of INSTANCE():
// an active object named after the class is taken as it is; otherwise the
// class's declared template is copied and placed under the scene's
// "PopupCanvas" (else "Canvas"); otherwise an empty object is made. A class
// declares its template next to it:
//
//   class PopupBag : public TarvelCommon::BasePopup<PopupBag> { ... };
//   TARVEL_PREFAB(PopupBag, "Prefabs/Popup/PopupBag", 100);
//
// The declaration is inherited by derived classes; an empty path means the
// class's simple name. The new object takes place `siblingIndex` among the
// canvas's children (the last place when there are fewer), so it is drawn
// above them. A template that cannot be made or placed is logged as an error
// and the instance is made on what there is (an empty holder at worst).
// A holder left at the root is kept across scene changes; one under a canvas
// goes with the canvas's scene, and the next INSTANCE() makes it again.
//
// The new component's creation step may itself read INSTANCE(): it finds
// the holder just made by its name. Main thread only, so no lock.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "framework/event_mono_behaviour.hpp"
#include "framework/type_name.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/resources.hpp"

namespace TarvelCommon {

struct PrefabAttribute {
  // Path of the template; empty: the class's simple name.
  std::string_view name;
  std::int32_t siblingIndex = 0;
};

namespace detail {
void TarvelPrefabAttribute() = delete;
template <class T>
concept HasPrefabAttribute = requires { TarvelPrefabAttribute(static_cast<const T*>(nullptr)); };

// Copies the template and puts it under the popup canvas; logs a failure and
// returns what was made (null when not even the copy was).
engine::GameObject* MakeFromTemplate(std::string_view className, const PrefabAttribute& prefab);
// The holder of a new instance: the found or copied object, else a new one;
// named after the class, and kept across scene changes when it is a root.
engine::GameObject* PrepareHolder(engine::GameObject* holder, const std::string& className);
}  // namespace detail

template <class T>
class SingletonPrefab : public EventMonoBehaviour {
 public:
  static T* INSTANCE();
  // True when the instance exists; does not make it.
  static bool IsAwake() { return static_cast<bool>(s_instance); }

  void Load(engine::GameObject* parentObj) { SetParent(parentObj); }
  // Nothing calls it; a hook for derived classes.
  virtual void Reset() {}

 protected:
  // Keeps the world placement; nothing happens for an absent parent.
  void SetParent(engine::GameObject* parentGO) {
    if (parentGO) transform->SetParent(parentGO->transform, true);
  }

 private:
  static engine::GameObject* FindOrMakeHolder();

  // Resolves to null once the object is destroyed.
  static inline engine::ProcessLocal<engine::Ref<T>> s_instance{};
};

template <class T>
engine::GameObject* SingletonPrefab<T>::FindOrMakeHolder() {
  const std::string& className = SimpleTypeName<T>();
  if (engine::GameObject* found = engine::GameObject::Find(className)) return found;
  engine::GameObject* holder = nullptr;
  if constexpr (detail::HasPrefabAttribute<T>)
    holder = detail::MakeFromTemplate(className, TarvelPrefabAttribute(static_cast<const T*>(nullptr)));
  return detail::PrepareHolder(holder, className);
}

template <class T>
T* SingletonPrefab<T>::INSTANCE() {
  if (T* existing = s_instance.Get()) return existing;
  engine::GameObject* holder = FindOrMakeHolder();
  T* component = holder->GetComponent<T>();
  if (!component) component = holder->AddComponent<T>();
  s_instance = component;
  return component;
}

}  // namespace TarvelCommon

// Declares the template of a singleton class. At namespace scope, in the
// namespace of the class.
#define TARVEL_PREFAB(SingletonClass, path, siblingIndex)                                                  \
  [[maybe_unused]] constexpr ::TarvelCommon::PrefabAttribute TarvelPrefabAttribute(const SingletonClass*) { \
    return {path, siblingIndex};                                                                           \
  }
