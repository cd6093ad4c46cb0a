// Two simpler single-instance bases.
//
// Singleton<T>: Instance() takes the loaded object of class T, or makes one
// on a new holder "(Singleton) <full class name>" that is kept across scene
// changes and calls Init() on it. Once the instance's object is destroyed
// (the application is quitting) Instance() yields null for good. With more
// than one loaded object of class T it returns what it has, making nothing.
//
// BaseInstance<T>: an instance registers itself when it is created;
// INSTANCE() makes a holder named after the class when there is none (not
// kept across scene changes). A class that replaces the creation step
// without calling BaseInstance::Awake() is registered only when made by
// INSTANCE().
//
// Main thread only, so no lock: Init() may read Instance() again, which by
// then yields the instance being made.
#pragma once

#include <string>

#include "framework/type_name.hpp"
#include "platform/core/behaviour.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

namespace TarvelCommon {

template <class T>
class Singleton : public engine::Behaviour {
 public:
  static T* Instance();
  virtual void Init() = 0;

  void OnDestroy() override { applicationIsQuitting = true; }

 private:
  static inline engine::ProcessLocal<engine::Ref<T>> s_instance{};
  static inline engine::ProcessLocal<bool> applicationIsQuitting{false};
};

template <class T>
T* Singleton<T>::Instance() {
  if (applicationIsQuitting) return nullptr;
  if (!s_instance) {
    auto loaded = engine::GameObject::FindObjectsOfType<T>();
    s_instance = loaded.empty() ? nullptr : loaded.front();
    if (loaded.size() > 1) return s_instance.Get();
    if (!s_instance) {
      engine::GameObject* holder = engine::GameObject::Create("");
      T* made = holder->AddComponent<T>();
      s_instance = made;
      holder->name = "(Singleton) " + FullTypeName<T>();
      engine::GameObject::DontDestroyOnLoad(holder);
      made->Init();
    }
  }
  return s_instance.Get();
}

template <class T>
class BaseInstance : public engine::Behaviour {
 public:
  static T* INSTANCE() {
    if (!s_instance) s_instance = engine::GameObject::Create(SimpleTypeName<T>())->template AddComponent<T>();
    return s_instance.Get();
  }

  void Awake() override { s_instance = static_cast<T*>(this); }

 private:
  static inline engine::ProcessLocal<engine::Ref<T>> s_instance{};
};

}  // namespace TarvelCommon
