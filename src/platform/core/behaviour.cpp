/*
 * Ties a component to the game object that is building it, and passes its enabled state and
 * coroutines on to the current Runtime. Without a Runtime, SetEnabled still stores its flag, while
 * the coroutine calls do nothing.
 */
#include "platform/core/behaviour.hpp"

#include <stdexcept>

#include "platform/core/game_object.hpp"
#include "platform/core/runtime.hpp"

namespace engine {

GameObject* Behaviour::OwnerBeingBuilt() {
  GameObject* owner = GameObject::Constructing();
  if (!owner) throw std::logic_error("components are made with GameObject::AddComponent");
  return owner;
}

// OwnerBeingBuilt throws outside AddComponent, so gameObject is never null here and can be
// followed to its transform.
Behaviour::Behaviour() : gameObject(OwnerBeingBuilt()), transform(gameObject->transform) {}

Behaviour::~Behaviour() {
  if (componentKinds_) layout_marks::Mark();
}

void Behaviour::AddComponentKind(uint32_t kind) {
  componentKinds_ |= kind;
  transform->MarkLayout();
}

const std::string& Behaviour::name() const { return gameObject->name; }

bool Behaviour::IsActiveAndEnabled() const { return enabled_ && gameObject->activeInHierarchy(); }

void Behaviour::SetEnabled(bool value) {
  // Setting the same value again stops here, so the Runtime hears of real changes only, and after
  // the flag is stored.
  if (enabled_ == value) return;
  enabled_ = value;
  if (componentKinds_) transform->MarkLayout();
  if (Runtime* rt = Runtime::Current()) rt->OnEnabledChanged(this);
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
  Runtime* rt = Runtime::Current();
  // The empty handle tests false, so StopCoroutine ignores it.
  if (!rt) return {};
  return rt->StartRoutine(this, std::move(routine));
}

void Behaviour::StopCoroutine(RoutineHandle& handle) {
  if (Runtime* rt = Runtime::Current(); rt && handle) rt->StopRoutine(handle.id());
}

void Behaviour::StopAllCoroutines() {
  if (Runtime* rt = Runtime::Current()) rt->StopRoutinesOf(this);
}

}  // namespace engine
