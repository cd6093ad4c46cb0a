/*
 * Creates tweens, advances them and ends them on the current runtime's manager. A handle holds
 * just an id that is looked up on each call, so using it after its tween has ended, or without a
 * runtime, does nothing. Advance moves each tween's clock and passes eased progress to Step, or
 * hands over to Complete when the time is up. Ending only sets a flag; the sweep at the end of
 * Advance frees the tween, which lets steps kill tweens while a loop is running.
 */
#include "platform/core/tween.hpp"

#include <algorithm>

#include "platform/core/guard.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/time.hpp"
#include "platform/core/transform.hpp"

namespace engine {

namespace {
TweenManager* Manager() {
  Runtime* rt = Runtime::Current();
  return rt ? &rt->tweens() : nullptr;
}
}  // namespace

TweenHandle& TweenHandle::OnComplete(std::function<void()> step) {
  if (auto* m = Manager())
    if (auto* t = m->Find(id_)) t->onComplete = std::move(step);
  return *this;
}

TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto* m = Manager())
    if (auto* t = m->Find(id_)) t->ease = ease;
  return *this;
}

TweenHandle& TweenHandle::SetIgnoreTimeScale(bool ignore) {
  if (auto* m = Manager())
    if (auto* t = m->Find(id_)) t->ignoreTimeScale = ignore;
  return *this;
}

void TweenHandle::Kill(bool complete) {
  if (auto* m = Manager()) m->Kill(id_, complete);
}

bool TweenHandle::IsActive() const {
  auto* m = Manager();
  auto* t = m ? m->Find(id_) : nullptr;
  return t && !t->finished;
}

uint64_t TweenManager::Add(std::unique_ptr<Tween> tween) {
  tween->id = nextId_++;
  // Advance skips a tween until the frame number passes this one: made in frame 10, it first moves
  // in frame 11.
  tween->createdFrame = Time::frameCount();
  uint64_t id = tween->id;
  byId_.emplace(id, tween.get());
  tweens_.push_back(std::move(tween));
  return id;
}

TweenManager::Tween* TweenManager::Find(uint64_t id) {
  auto it = byId_.find(id);
  // An ended tween stays in the map until the next sweep, so it has to be filtered out here.
  if (it == byId_.end() || it->second->finished) return nullptr;
  return it->second;
}

namespace {
// Sets what the tween sets at eased progress `p`; false when that threw.
// `target` is the tween's target, resolved (a Transform for the transform
// kinds, which need one).
bool Step(TweenManager::Tween& t, Object* target, float p) {
  using Kind = TweenManager::Kind;
  switch (t.kind) {
    case Kind::Scale:
      return Guarded([&] { static_cast<Transform*>(target)->SetLocalScale(Vector3::Lerp(t.from, t.to, p)); });
    case Kind::Move:
      return Guarded([&] { static_cast<Transform*>(target)->SetPosition(Vector3::Lerp(t.from, t.to, p)); });
    case Kind::LocalMove:
      return Guarded([&] { static_cast<Transform*>(target)->SetLocalPosition(Vector3::Lerp(t.from, t.to, p)); });
    case Kind::Value:
      // A delayed call has no apply function; that counts as success, or its first step would end
      // it early.
      return !t.apply || Guarded([&] { t.apply(p); });
  }
  return true;
}
}  // namespace

void TweenManager::Complete(Tween& t, Object* target) {
  // Ended before any callback runs, so a completion step that kills its own handle finds nothing
  // and cannot complete the tween twice.
  End(t);
  if (t.kind == Kind::Value || target) Step(t, target, 1.0f);
  if (t.onComplete) {
    // Moved out so that the step runs at most once and its captures are released on return.
    auto step = std::move(t.onComplete);
    Guarded(step);
  }
}

void TweenManager::Kill(uint64_t id, bool complete) {
  Tween* t = Find(id);
  if (!t) return;
  Object* target = t->target.Get();
  // Asking for completion has no effect once a given target is destroyed: the tween just ends,
  // without its completion step.
  if (complete && (!t->hasTarget || target)) Complete(*t, target);
  End(*t);
}

int TweenManager::KillTarget(const Object* target, bool complete) {
  int n = 0;
  // Completion steps may append to tweens_, so this goes by index; the tweens are held by pointer,
  // and the reference below survives a reallocation of the list.
  for (size_t i = 0; i < tweens_.size(); ++i) {
    Tween& t = *tweens_[i];
    if (t.finished || !t.hasTarget || t.target.Get() != target) continue;
    Kill(t.id, complete);
    ++n;
  }
  return n;
}

void TweenManager::Advance(double scaledDelta, double unscaledDelta, int64_t frame) {
  // Index loop: completion steps may add tweens (they advance next frame).
  size_t count = tweens_.size();
  for (size_t i = 0; i < count; ++i) {
    Tween& t = *tweens_[i];
    if (t.finished || t.createdFrame >= frame) continue;
    Object* target = t.hasTarget ? t.target.Get() : nullptr;
    if (t.hasTarget && !target) {
      End(t);  // target destroyed: end silently
      continue;
    }
    t.elapsed += t.ignoreTimeScale ? unscaledDelta : scaledDelta;
    // A zero duration completes here on the first advance, so the division below never has a zero
    // divisor.
    if (t.elapsed >= t.duration) {
      Complete(t, target);
      continue;
    }
    // With OutQuad, 0.25 s into a 0.5 s tween gives t = 0.5 and progress 0.5 * (2 - 0.5) = 0.75.
    float progress = Evaluate(t.ease, static_cast<float>(t.elapsed / t.duration));
    if (!Step(t, target, progress)) End(t);
  }
  if (!anyEnded_) return;
  anyEnded_ = false;
  std::erase_if(tweens_, [this](const std::unique_ptr<Tween>& t) {
    // The map entry goes first, while the tween it points to still exists.
    if (t->finished) byId_.erase(t->id);
    return t->finished;
  });
}

size_t TweenManager::ActiveCount() const {
  return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](auto& t) { return !t->finished; }));
}

namespace {
TweenHandle AddTransformTween(TweenManager::Kind kind, Transform* target, Vector3 from, Vector3 to, float duration) {
  auto* m = Manager();
  if (!m || !target) return {};
  auto t = std::make_unique<TweenManager::Tween>();
  t->kind = kind;
  t->hasTarget = true;
  t->target = Ref<Object>(target);
  t->duration = duration;
  t->from = from;
  t->to = to;
  return TweenHandle(m->Add(std::move(t)));
}
}  // namespace

TweenHandle Tweens::Scale(Transform* target, Vector3 to, float duration) {
  if (!target) return {};
  // The start value is read now, not at the first step, so a change made in between is
  // overwritten.
  return AddTransformTween(TweenManager::Kind::Scale, target, target->localScale(), to, duration);
}

TweenHandle Tweens::Move(Transform* target, Vector3 to, float duration) {
  if (!target) return {};
  return AddTransformTween(TweenManager::Kind::Move, target, target->position(), to, duration);
}

TweenHandle Tweens::LocalMove(Transform* target, Vector3 to, float duration) {
  if (!target) return {};
  return AddTransformTween(TweenManager::Kind::LocalMove, target, target->localPosition(), to, duration);
}

TweenHandle Tweens::Value(Object* target, float duration, std::function<void(float)> apply) {
  auto* m = Manager();
  if (!m) return {};
  auto t = std::make_unique<TweenManager::Tween>();
  // Tells "no target given" from "target destroyed" later on, as only the latter ends the tween.
  t->hasTarget = target != nullptr;
  t->target = Ref<Object>(target);
  t->duration = duration;
  t->apply = std::move(apply);
  return TweenHandle(m->Add(std::move(t)));
}

TweenHandle Tweens::DelayedCall(float delay, std::function<void()> step, bool ignoreTimeScale) {
  auto* m = Manager();
  if (!m) return {};
  auto t = std::make_unique<TweenManager::Tween>();
  t->duration = delay;
  t->ease = Ease::Linear;
  t->ignoreTimeScale = ignoreTimeScale;
  t->onComplete = std::move(step);
  return TweenHandle(m->Add(std::move(t)));
}

int Tweens::Kill(Object* target, bool complete) {
  auto* m = Manager();
  return m ? m->KillTarget(target, complete) : 0;
}

}  // namespace engine
