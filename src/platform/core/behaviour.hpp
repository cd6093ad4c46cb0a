// The base of every component: the hooks the runtime calls, in the order
// written in runtime.hpp, and the component's routines.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/core/layout_marks.hpp"
#include "platform/core/object.hpp"
#include "platform/core/routine.hpp"

namespace engine {

class GameObject;
class Transform;

class Behaviour : public Object {
 public:
  // The owner is taken from GameObject::AddComponent, which is the only way
  // to make a component.
  Behaviour();
  ~Behaviour() override;

  GameObject* const gameObject;
  Transform* const transform;

  // Kinds of component the frame path looks up often, one bit each, set by
  // the kind's constructor (so a derived class carries its bases' bits).
  // GameObject::GetComponent<T> tests T's bit instead of a dynamic_cast when
  // T declares one (kComponentKind, with ComponentKindOf naming T itself).
  uint32_t componentKinds() const { return componentKinds_; }

  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool IsActiveAndEnabled() const;
  const std::string& name() const;

  // Starts a routine owned by this component. The body runs at once up to its
  // first wait. On an inactive object this logs an error and starts nothing.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle& handle);
  void StopAllCoroutines();

  // Lifecycle hooks. Creation (Awake) runs once, when the object is first
  // active in the hierarchy after its builder returned; OnEnable after it and
  // at every later activation; Start once before the first per-frame step.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The base versions of the three per-frame hooks only note that the class
  // has none, so the frame passes skip the component from then on; a class
  // that does not override one is noted so when it is added
  // (GameObject::AddComponent), and the runtime's list for that hook never
  // holds it.
  virtual void Update() { unusedHooks_ |= kUpdateHook; }
  virtual void LateUpdate() { unusedHooks_ |= kLateUpdateHook; }
  virtual void FixedUpdate() { unusedHooks_ |= kFixedUpdateHook; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool paused) {}
  virtual void OnApplicationFocus(bool focused) {}
  virtual void OnApplicationQuit() {}

 protected:
  // A screen control (any kind) changes what the layout lists.
  void AddComponentKind(uint32_t kind);

 private:
  friend class Runtime;
  friend class GameObject;
  static GameObject* OwnerBeingBuilt();
  static constexpr uint8_t kUpdateHook = 1, kLateUpdateHook = 2, kFixedUpdateHook = 4;
  // The per-frame hooks class T leaves to Behaviour (&T::Update then names
  // Behaviour's own). A hook T overrides out of reach (private) counts as
  // its own: the frame passes still call it.
  template <class T>
  static constexpr uint8_t HooksNotOverridden() {
    using Hook = void (Behaviour::*)();
    constexpr bool update = requires { requires std::is_same_v<decltype(&T::Update), Hook>; };
    constexpr bool late = requires { requires std::is_same_v<decltype(&T::LateUpdate), Hook>; };
    constexpr bool fixed = requires { requires std::is_same_v<decltype(&T::FixedUpdate), Hook>; };
    return (update ? kUpdateHook : 0) | (late ? kLateUpdateHook : 0) | (fixed ? kFixedUpdateHook : 0);
  }
  bool Runs(uint8_t hook) const { return started_ && !(unusedHooks_ & hook) && IsActiveAndEnabled(); }

  uint32_t componentKinds_ = 0;
  uint8_t unusedHooks_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and OnDisable has not yet
  bool startQueued_ = false;
  size_t updateIndex_ = 0;     // place in the runtime's frame list
};

}  // namespace engine
