// Tweens: scale, position and local-position animations with a completion
// step, generic value tweens, and delayed calls.
//
// A tween made during a frame first advances in the tween phase of the next
// frame, by that frame's delta (scaled unless told to ignore the time scale).
// On the frame its time is up it sets the end value and runs its completion
// step. A tween whose target was destroyed ends silently; an exception in a
// step is logged and ends that tween only. Kill stops a tween where it is,
// without its completion step unless asked.
//
// A transform tween (scale, position, local position) is data: what it sets,
// from and to; its step sets the value on the target it resolved once. Value
// tweens call their function.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace engine {

class Transform;

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutCubic, OutBack, InBack };

// The eased progress at `t` (clamped to 0..1).
inline float Evaluate(Ease ease, float t) {
  t = Clamp01(t);
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::OutCubic: { float u = t - 1; return u * u * u + 1; }
    case Ease::OutBack: { const float c1 = 1.70158f, c3 = c1 + 1; float u = t - 1; return 1 + c3 * u * u * u + c1 * u * u; }
    case Ease::InBack: { const float c1 = 1.70158f, c3 = c1 + 1; return c3 * t * t * t - c1 * t * t; }
  }
  return t;
}

class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(uint64_t id) : id_(id) {}

  TweenHandle& OnComplete(std::function<void()> step);
  TweenHandle& SetEase(Ease ease);
  TweenHandle& SetIgnoreTimeScale(bool ignore = true);
  // Stops the tween; its completion step runs only when `complete` is true
  // (the end value is set first then).
  void Kill(bool complete = false);
  bool IsActive() const;
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  uint64_t id_ = 0;
};

class TweenManager {
 public:
  // What a step sets: the target transform's local scale, world position or
  // local position (Lerp of from and to), or whatever `apply` does.
  enum class Kind : uint8_t { Scale, Move, LocalMove, Value };
  struct Tween {
    uint64_t id = 0;
    Kind kind = Kind::Value;
    bool hasTarget = false;
    Ref<Object> target;  // a Transform for Scale, Move and LocalMove
    float duration = 0;
    double elapsed = 0;
    Ease ease = Ease::OutQuad;
    bool ignoreTimeScale = false;
    int64_t createdFrame = 0;
    bool finished = false;
    Vector3 from, to;                  // Scale, Move, LocalMove
    std::function<void(float)> apply;  // Value: eased progress 0..1
    std::function<void()> onComplete;
  };

  uint64_t Add(std::unique_ptr<Tween> tween);
  Tween* Find(uint64_t id);
  void Kill(uint64_t id, bool complete);
  int KillTarget(const Object* target, bool complete);
  // The tween phase of a frame.
  void Advance(double scaledDelta, double unscaledDelta, int64_t frame);
  size_t ActiveCount() const;
  void Clear() {
    tweens_.clear();
    byId_.clear();
    anyEnded_ = false;
  }

 private:
  void End(Tween& t) {
    t.finished = true;
    anyEnded_ = true;
  }
  void Complete(Tween& t, Object* target);
  std::vector<std::unique_ptr<Tween>> tweens_;  // creation order: the order they advance in
  std::unordered_map<uint64_t, Tween*> byId_;   // a handle's tween in one look-up
  uint64_t nextId_ = 1;
  bool anyEnded_ = false;  // a tween ended since the last sweep of the list
};

// The tweening library's entry points, on the current runtime.
class Tweens {
 public:
  static TweenHandle Scale(Transform* target, Vector3 to, float duration);
  static TweenHandle Move(Transform* target, Vector3 to, float duration);
  static TweenHandle LocalMove(Transform* target, Vector3 to, float duration);
  // Calls `apply` with the eased progress 0..1; ends silently if `target`
  // (when given) is destroyed.
  static TweenHandle Value(Object* target, float duration, std::function<void(float)> apply);
  static TweenHandle DelayedCall(float delay, std::function<void()> step, bool ignoreTimeScale = false);
  // Kills every tween on `target`; returns how many.
  static int Kill(Object* target, bool complete = false);
};

}  // namespace engine
