#include "platform/ui/pointer_input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"
#include "platform/ui/pointer_events.hpp"
#include "platform/ui/selectable.hpp"
#include "platform/ui/tap.hpp"
#include "platform/ui/ui_elements.hpp"

namespace engine {

namespace {

// Differs from the default id 0 of Press and Release, so a tap does not overwrite the held record
// of that pointer. SendClick reports the same id.
constexpr int kTapPointerId = -1;

struct Event {
  bool press = true;
  Vector2 point;
  int pointerId = 0;
  Ref<GameObject> intended;
  bool isTap = false;
  double queuedAt = 0;  // unscaled time
  bool dropped = false;  // a press that began just before something appeared
};

struct Shield {
  Ref<GameObject> root;
  double since = 0;
};

struct Held {
  Vector2 pressPosition;
  Ref<GameObject> pressTarget;
  Ref<GameObject> clickTarget;
  double pressedAt = 0;  // unscaled time the press was queued
  bool dropped = false;  // its release clicks nothing
};

struct RouterState {
  std::deque<Event> queue;
  // The events being delivered, and the next of them.
  std::deque<Event> batch;
  size_t batchNext = 0;
  bool dispatching = false;
  std::map<int, Held> held;
  std::vector<Shield> shields;
  std::vector<Ref<GameObject>> leaving;
  // The router's input hook on each runtime that installed it, no longer
  // connected once that runtime is destroyed (a new one at the same address
  // installs its own).
  std::vector<std::pair<Runtime*, Connection>> hooks;
};

RouterState& State() {
  static RouterState state;
  return state;
}

// What a component is of the three handler kinds, found by casts once per
// component address and class (the two decide what a cast gives, so an
// entry left by a destroyed component stays true for a new one of the same
// class at the same address). A small table, one entry per slot.
struct HandlerCasts {
  const Behaviour* component = nullptr;
  const std::type_info* type = nullptr;
  PointerDownHandler* down = nullptr;
  PointerUpHandler* up = nullptr;
  PointerClickHandler* click = nullptr;
};

// The component must not be null, as typeid on a null pointer throws. Two components that share a
// slot evict each other, which costs new casts but gives no wrong answer. Use the returned
// reference before the next call, which may overwrite it.
const HandlerCasts& CastsOf(Behaviour* component) {
  static std::array<HandlerCasts, 256> table;
  const auto address = reinterpret_cast<uintptr_t>(component);
  // The shift by 56 leaves the top 8 bits of the 64-bit product, an index from 0 to 255. A table
  // of another size needs another shift.
  HandlerCasts& slot = table[((address >> 4) * 0x9E3779B97F4A7C15ull) >> 56];
  const std::type_info* type = &typeid(*component);
  if (slot.component != component || slot.type != type)
    slot = {component, type, dynamic_cast<PointerDownHandler*>(component), dynamic_cast<PointerUpHandler*>(component),
            dynamic_cast<PointerClickHandler*>(component)};
  return slot;
}

template <class Handler>
Handler* HandlerIn(Behaviour* component) {
  const HandlerCasts& casts = CastsOf(component);
  Handler* h = nullptr;
  if constexpr (std::is_same_v<Handler, PointerDownHandler>) h = casts.down;
  else if constexpr (std::is_same_v<Handler, PointerUpHandler>) h = casts.up;
  else h = casts.click;
  // Active, enabled and destroy-marked states can change at any time, so they are read on each
  // call and kept out of the cached casts.
  return h && component->IsActiveAndEnabled() && !component->IsDestroyMarked() ? h : nullptr;
}

template <class Handler>
bool HasHandler(const GameObject* object) {
  if (!object || !object->activeInHierarchy()) return false;
  for (auto& component : object->components())
    if (HandlerIn<Handler>(component.get())) return true;
  return false;
}

// The object at or above `start` that has a handler of this kind.
template <class Handler>
GameObject* HandlerObject(GameObject* start) {
  for (Transform* t = start ? start->transform : nullptr; t; t = t->parent())
    if (HasHandler<Handler>(t->gameObject)) return t->gameObject;
  return nullptr;
}

// Calls the object's handlers of this kind that there were before the first
// call (one added meanwhile waits for the next event).
template <class Handler, class Call>
void CallHandlers(GameObject* object, Call call) {
  if (!object || !object->activeInHierarchy()) return;
  // Handlers are gathered before any is called, because a handler may add components and so change
  // the list being walked. The first four fit in the array without a heap allocation; with six
  // handlers, the fifth is more[0] and the sixth more[1].
  std::array<Handler*, 4> few{};
  std::vector<Handler*> more;
  size_t count = 0;
  for (auto& component : object->components())
    if (Handler* h = HandlerIn<Handler>(component.get())) {
      if (count < few.size()) few[count] = h;
      else more.push_back(h);
      ++count;
    }
  for (size_t i = 0; i < count; ++i) {
    Handler* h = i < few.size() ? few[i] : more[i - few.size()];
    Guarded([&] { call(*h); });
  }
}

bool IsFinite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

void Queue(Event event) {
  if (!IsFinite(event.point)) {
    Log::Error("Pointer event at a point that is not a number was dropped");
    return;
  }
  // Must come before the push: a fresh installation clears the queue and would drop this event.
  PointerInput::EnsureInstalled();
  event.queuedAt = Time::unscaledTimeAsDouble();
  State().queue.push_back(std::move(event));
}

// `hitHandler`: the click handler's object above what was hit.
bool Reaches(GameObject* hit, GameObject* hitHandler, GameObject* intended) {
  if (!hit) return false;
  // `intended` must not be null here; ReportMissedTap checks it first.
  if (hit->transform->IsChildOf(intended->transform)) return true;
  // A hit outside `intended` still counts when both lead to the same click handler, for example a
  // tap meant for a button's label that lands on the button's background.
  GameObject* handler = HandlerObject<PointerClickHandler>(intended);
  return handler && handler == hitHandler;
}

bool IsNotInteractable(GameObject* object) {
  auto* control = object ? object->GetComponent<Selectable>() : nullptr;
  // An object without a Selectable counts as interactable.
  return control && !control->IsInteractable();
}

// Scripts and tests tap by name; say so when the tap does not do what its
// author meant.
void ReportMissedTap(const Event& e, GameObject* hit) {
  GameObject* intended = e.intended.Get();
  if (!intended) return;
  GameObject* hitHandler = HandlerObject<PointerClickHandler>(hit);
  if (!Reaches(hit, hitHandler, intended)) {
    Log::Message("Tap on '" + ui::PathOf(intended) + "' reached " +
                 (hit ? "'" + ui::PathOf(hit) + "'" : std::string("nothing")) + " instead");
  } else if (IsNotInteractable(hitHandler)) {
    Log::Message("Tap on '" + ui::PathOf(intended) + "' reached a control that is not interactable");
  }
}

// The shield over `hit` that this press came too early for, if any.
const Shield* ShieldAgainst(const Event& e, GameObject* hit) {
  auto& shields = State().shields;
  const double now = Time::unscaledTimeAsDouble();
  // Expired shields and those whose root is gone are dropped first, so the loop below can
  // dereference every root. A shield raised at 10.0 is gone for a press handled at 10.25 or later.
  std::erase_if(shields, [now](const Shield& s) {
    return !s.root.Get() || now >= s.since + PointerInput::ARRIVAL_GUARD_SECONDS;
  });
  if (!hit) return nullptr;
  for (const Shield& s : shields)
    if (hit->transform->IsChildOf(s.root.Get()->transform) && e.queuedAt < s.since + PointerInput::ARRIVAL_GUARD_SECONDS)
      return &s;
  // A returned shield points into the vector and holds only until the shields change.
  return nullptr;
}

void HandlePress(const Event& e) {
  if (e.dropped) return;  // said so when it was dropped
  GameObject* hit = PointerInput::HitTest(e.point);
  if (const Shield* shield = ShieldAgainst(e, hit)) {
    Log::Message("A press on '" + ui::PathOf(hit) + "' came as '" + ui::PathOf(shield->root.Get()) +
                 "' appeared and was not taken");
    return;
  }
  if (e.isTap) ReportMissedTap(e, hit);
  PointerEventData data{e.pointerId, e.point, e.point, hit};
  GameObject* downTarget = HandlerObject<PointerDownHandler>(hit);
  CallHandlers<PointerDownHandler>(downTarget, [&](PointerDownHandler& h) { h.OnPointerDown(data); });
  GameObject* clickTarget = HandlerObject<PointerClickHandler>(hit);
  State().held[e.pointerId] = {e.point, downTarget ? downTarget : clickTarget, clickTarget, e.queuedAt};
}

void HandleRelease(const Event& e) {
  auto& held = State().held;
  auto it = held.find(e.pointerId);
  if (it == held.end()) return;  // pressed outside the window, or already released
  Held pressed = it->second;
  held.erase(it);
  GameObject* hit = PointerInput::HitTest(e.point);
  PointerEventData data{e.pointerId, e.point, pressed.pressPosition, hit};
  CallHandlers<PointerUpHandler>(pressed.pressTarget.Get(), [&](PointerUpHandler& h) { h.OnPointerUp(data); });
  GameObject* clickTarget = pressed.clickTarget.Get();
  if (!pressed.dropped && clickTarget && clickTarget == HandlerObject<PointerClickHandler>(hit))
    CallHandlers<PointerClickHandler>(clickTarget, [&](PointerClickHandler& h) { h.OnPointerClick(data); });
}

// Drops every press that began at or after `since`: those held down end
// without a click, those waiting in the queue or in the batch being
// delivered are not delivered.
void DropSince(double since, const std::string& what) {
  RouterState& s = State();
  for (auto& [pointerId, held] : s.held) {
    if (held.dropped || held.pressedAt < since) continue;
    held.dropped = true;
    GameObject* target = held.clickTarget.Get() ? held.clickTarget.Get() : held.pressTarget.Get();
    Log::Message("A press held on " + (target ? "'" + ui::PathOf(target) + "'" : std::string("nothing")) +
                 " as " + what + " appeared was dropped");
  }
  auto drop = [&](Event& e) {
    if (!e.press || e.dropped || e.queuedAt < since) return;
    e.dropped = true;
    Log::Message("A press that began as " + what + " appeared was dropped");
  };
  for (Event& e : s.queue) drop(e);
  for (size_t i = s.batchNext; i < s.batch.size(); ++i) drop(s.batch[i]);
}

bool UnderLeaving(const GameObject* object) {
  if (!object) return false;
  auto& leaving = State().leaving;
  std::erase_if(leaving, [](const Ref<GameObject>& root) { return !root.Get(); });
  for (const Ref<GameObject>& root : leaving)
    if (object->transform->IsChildOf(root.Get()->transform)) return true;
  return false;
}

}  // namespace

void PointerInput::Press(Vector2 screenPoint, int pointerId) { Queue({true, screenPoint, pointerId, {}, false}); }

void PointerInput::Release(Vector2 screenPoint, int pointerId) { Queue({false, screenPoint, pointerId, {}, false}); }

void PointerInput::Tap(Vector2 screenPoint, GameObject* intended) {
  // Both events share point and id, so the release finds the press's record. Only the press
  // reports a miss.
  Queue({true, screenPoint, kTapPointerId, intended, true});
  Queue({false, screenPoint, kTapPointerId, intended, true});
}

void PointerInput::Dispatch() {
  RouterState& s = State();
  // Most frames have nothing; events queued by a listener wait for the next
  // dispatch, not for this one.
  if (s.queue.empty() || s.dispatching) return;
  s.dispatching = true;
  s.batch.swap(s.queue);
  s.batchNext = 0;
  while (s.batchNext < s.batch.size()) {
    const Event e = s.batch[s.batchNext++];
    if (e.press) HandlePress(e);
    else HandleRelease(e);
  }
  s.batch.clear();
  s.batchNext = 0;
  s.dispatching = false;
}

GameObject* PointerInput::HitTest(Vector2 screenPoint) {
  const std::vector<UIElement>& elements = ui::CollectElements();
  // Walked from the back, because the topmost element is last in the list.
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    if (it->catchesPointer() && ui::QuadContains(it->screenCorners, screenPoint)) return it->object;
  return nullptr;
}

GameObject* PointerInput::HitTestPastLeaving(Vector2 screenPoint) {
  const std::vector<UIElement>& elements = ui::CollectElements();
  for (auto it = elements.rbegin(); it != elements.rend(); ++it)
    if (it->catchesPointer() && ui::QuadContains(it->screenCorners, screenPoint) && !UnderLeaving(it->object))
      return it->object;
  return nullptr;
}

// Runs at once and bypasses the queue, the held records and the shields. Targets are chosen as in
// HandlePress, including the click handler's object standing in for pointer-up.
void PointerInput::SendClick(GameObject* target) {
  if (!target) return;
  Vector2 point = ui::CenterOf(target);
  PointerEventData data{kTapPointerId, point, point, target};
  GameObject* downTarget = HandlerObject<PointerDownHandler>(target);
  CallHandlers<PointerDownHandler>(downTarget, [&](PointerDownHandler& h) { h.OnPointerDown(data); });
  GameObject* clickTarget = HandlerObject<PointerClickHandler>(target);
  GameObject* upTarget = downTarget ? downTarget : clickTarget;
  CallHandlers<PointerUpHandler>(upTarget, [&](PointerUpHandler& h) { h.OnPointerUp(data); });
  CallHandlers<PointerClickHandler>(clickTarget, [&](PointerClickHandler& h) { h.OnPointerClick(data); });
}

bool PointerInput::PressControl(GameObject* control) {
  if (!control || !control->activeInHierarchy()) return false;
  GameObject* hit = HitTestPastLeaving(ui::CenterOf(control));
  if (!hit || !hit->transform->IsChildOf(control->transform)) return false;
  SendClick(control);
  return true;
}

void PointerInput::EnsureInstalled() {
  Runtime* runtime = Runtime::Current();
  RouterState& s = State();
  if (!runtime) return;
  std::erase_if(s.hooks, [](const auto& hook) { return !hook.second.Connected(); });
  if (std::any_of(s.hooks.begin(), s.hooks.end(), [runtime](const auto& hook) { return hook.first == runtime; }))
    return;
  s.queue.clear();
  s.batch.clear();
  s.batchNext = 0;
  s.held.clear();
  s.shields.clear();
  s.leaving.clear();
  s.hooks.emplace_back(runtime, runtime->ConnectPhaseHook(Phase::Input, [] {
    ui::UpdateLayout();
    PointerInput::Dispatch();
  }));
}

void PointerInput::ShieldArrival(GameObject* root) {
  if (!root) return;
  const double now = Time::unscaledTimeAsDouble();
  auto& shields = State().shields;
  std::erase_if(shields, [root](const Shield& s) { return s.root.Get() == root; });
  shields.push_back({root, now});
  std::erase_if(State().leaving, [root](const Ref<GameObject>& r) { return r.Get() == root; });
  DropSince(now - ARRIVAL_GUARD_SECONDS, "'" + ui::PathOf(root) + "'");
}

void PointerInput::DropPressesSince(double sinceUnscaled, const std::string& what) { DropSince(sinceUnscaled, what); }

void PointerInput::NoteLeaving(GameObject* root) {
  if (!root) return;
  auto& leaving = State().leaving;
  if (std::none_of(leaving.begin(), leaving.end(), [root](const Ref<GameObject>& r) { return r.Get() == root; }))
    leaving.emplace_back(root);
}

bool PointerInput::IsLeaving(const GameObject* object) { return UnderLeaving(object); }

size_t PointerInput::pendingCount() { return State().queue.size(); }

void PointerInput::Clear() {
  State().queue.clear();
  State().batch.clear();
  State().batchNext = 0;
  State().held.clear();
  State().shields.clear();
  State().leaving.clear();
}

namespace {
// The state is a static that outlives any single runtime, so ProcessReset is given a way to empty
// it.
const ProcessReset kReset{[] { PointerInput::Clear(); }};
}  // namespace

}  // namespace engine
