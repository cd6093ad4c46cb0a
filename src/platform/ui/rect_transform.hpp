// The layout of a screen control: anchors, pivot, anchored position, size.
//
// How it meets the object's Transform: the transform's local position is
// where this rect's pivot sits, in the parent's local space (whose origin is
// the parent's pivot); the transform's rotation and scale turn and scale the
// rect about its pivot. The anchored position is the same point measured from
// the anchor reference point (the point between the anchors, interpolated by
// the pivot). So moving the transform (SetLocalPosition, SetPosition, the
// move tweens) moves what is drawn and what is hit, and reading the anchored
// position afterwards sees the move.
//
// When the parent's rect changes (the screen was resized, a parent got a new
// size) the child keeps its anchored position: its local position is shifted
// by the movement of its anchor reference point. That happens on the next
// read of any position of this rect and in the UI layout pass at the start of
// every frame in which something the layout depends on changed
// (ui::UpdateLayout; the setters below mark the layout). Units are canvas units; see
// docs/ui-and-world.md.
#pragma once

#include <array>
#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/transform.hpp"
#include "platform/ui/component_kinds.hpp"

namespace engine {

class Canvas;
class GameObject;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  constexpr Vector2 min() const { return {x, y}; }
  constexpr Vector2 max() const { return {x + width, y + height}; }
  constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  constexpr Vector2 size() const { return {width, height}; }
  constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  constexpr bool operator==(const Rect&) const = default;
  static constexpr Rect MinMax(Vector2 lo, Vector2 hi) { return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}; }
};

class RectTransform : public Behaviour {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kRectTransform;
  using ComponentKindOf = RectTransform;
  RectTransform();

  // The rect of `object`, added if it has none (every screen control has one).
  static RectTransform* Of(GameObject* object);

  Vector2 anchorMin() const { return anchorMin_; }
  Vector2 anchorMax() const { return anchorMax_; }
  Vector2 pivot() const { return pivot_; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  Vector2 anchoredPosition() const;
  // The lower-left corner measured from the lower-left anchor, and the
  // upper-right corner from the upper-right anchor.
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;

  // Anchor and pivot changes keep the anchored position.
  void SetAnchorMin(Vector2 value);
  void SetAnchorMax(Vector2 value);
  void SetAnchors(Vector2 min, Vector2 max);
  void SetPivot(Vector2 value);
  void SetSizeDelta(Vector2 value);
  void SetAnchoredPosition(Vector2 value);
  // Each moves one corner; the opposite corner stays where it is.
  void SetOffsetMin(Vector2 value);
  void SetOffsetMax(Vector2 value);
  // Anchors on the parent's corners with the given insets (0: fill it).
  void StretchToParent(float left = 0, float bottom = 0, float right = 0, float top = 0);

  // In this object's local space: the pivot is the origin.
  Rect rect() const;
  // Lower-left, upper-left, upper-right, lower-right, in world space (which
  // for screen controls is canvas space).
  std::array<Vector3, 4> GetWorldCorners() const;
  std::array<Vector2, 4> GetScreenCorners() const;
  // Bounding boxes of the corners in canvas units and in screen pixels
  // (empty when the object is under no canvas).
  Rect canvasRect() const;
  Rect screenRect() const;
  Vector2 screenCenter() const;

  // The canvas this control is drawn on (the topmost one above it), or null.
  Canvas* canvas() const;
  // The point of this rect's local space under a screen point; false when
  // the control is under no canvas or scaled flat.
  bool ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& local) const;

  // Keeps the anchored position across a change of the parent's rect.
  void SyncWithParent() const;

  // For the layout walk, which already knows the parent's rect (and starts
  // below the root canvas, whose rect is the canvas's own).
  Rect RectWithin(const Rect& parentRect) const;
  void SyncWithParent(const Rect& parentRect) const;

 private:
  Rect ParentRect() const;
  Vector2 AnchorReference() const;
  Vector2 AnchorReferenceWithin(const Rect& parentRect) const;
  void SyncTo(Vector2 reference) const;
  void SetLocalXY(Vector2 xy) const;
  void Remember(Vector2 reference) const;
  void SyncAncestors() const;
  bool IsRootCanvasRect() const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};

  // The parent and anchor reference point the local position was last
  // consistent with (layout cache; see the top of this file).
  mutable Ref<Transform> syncedParent_;
  mutable Vector2 syncedReference_{};
  mutable bool synced_ = false;
};

namespace ui {
// A new object with a rect, as a child of `parent` (a canvas or a control).
GameObject* CreateObject(std::string name, Transform* parent);
}  // namespace ui

}  // namespace engine
