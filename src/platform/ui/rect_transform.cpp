/*
 * Derives a control's rect from its anchors, pivot and size delta within the parent's rect, and
 * keeps the transform's local position in step with it. The last anchor reference point is
 * remembered; when it moves under the same parent, a sync shifts the local position by the
 * difference. Setters that move the reference read the anchored position first, change the fields,
 * mark the layout and write the position back. Corner and screen queries sync the ancestors before
 * they use the world matrix.
 */
#include "platform/ui/rect_transform.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/ui/canvas.hpp"

namespace engine {

namespace {
Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

Rect BoundsOf(const std::array<Vector2, 4>& points) {
  // Starts from a real point, not zero, so bounds away from the origin stay tight. A rotated rect
  // can have its extremes at any corner.
  Vector2 lo = points[0], hi = points[0];
  for (const Vector2& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
  }
  return Rect::MinMax(lo, hi);
}
}  // namespace

RectTransform::RectTransform() {
  AddComponentKind(kComponentKind);
  // Takes the local position as it stands: nothing moves, and the anchored position becomes its
  // distance from the current reference.
  Remember(AnchorReference());
}

RectTransform* RectTransform::Of(GameObject* object) {
  if (!object) return nullptr;
  if (auto* existing = object->GetComponent<RectTransform>()) return existing;
  return object->AddComponent<RectTransform>();
}

bool RectTransform::IsRootCanvasRect() const {
  auto* own = gameObject->GetComponent<Canvas>();
  return own && own->isRootCanvas();
}

// Looks at the direct parent only. Without a rect there, the result is empty, so the anchors fall
// on the parent's origin and the size is just the size delta.
Rect RectTransform::ParentRect() const {
  Transform* parent = transform->parent();
  if (!parent) return {};
  auto* parentRect = parent->gameObject->GetComponent<RectTransform>();
  return parentRect ? parentRect->rect() : Rect{};
}

// Recurses through ParentRect until a root canvas or a parent without a rect, so the cost grows
// with depth.
Rect RectTransform::rect() const {
  if (IsRootCanvasRect()) return gameObject->GetComponent<Canvas>()->rect();
  return RectWithin(ParentRect());
}

Rect RectTransform::RectWithin(const Rect& parent) const {
  // In an 800x600 parent, anchors (0,0) to (1,1) with a size delta of (-20,-20) give 780x580. With
  // a centred pivot the rect starts at (-390,-290). When the anchors coincide, the size delta is
  // the whole size.
  Vector2 size = Mul(anchorMax_ - anchorMin_, parent.size()) + sizeDelta_;
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::AnchorReference() const {
  if (IsRootCanvasRect()) return {};
  return AnchorReferenceWithin(ParentRect());
}

Vector2 RectTransform::AnchorReferenceWithin(const Rect& parent) const {
  // Starts from parent.min() because the parent's origin is its pivot, not its corner. For a
  // parent rect from (-400,-300) sized 800x600, anchors (0,0) to (1,0) and a centred pivot give
  // the reference (0,-300).
  Vector2 lo = parent.min() + Mul(anchorMin_, parent.size());
  Vector2 hi = parent.min() + Mul(anchorMax_, parent.size());
  return lo + Mul(hi - lo, pivot_);
}

// Const so that getters can sync; it writes only the mutable cache.
void RectTransform::Remember(Vector2 reference) const {
  syncedParent_ = Ref<Transform>(transform->parent());
  syncedReference_ = reference;
  synced_ = true;
}

void RectTransform::SetLocalXY(Vector2 xy) const {
  Vector3 p = transform->localPosition();
  transform->SetLocalPosition({xy.x, xy.y, p.z});
}

void RectTransform::SyncWithParent() const { SyncTo(AnchorReference()); }

void RectTransform::SyncWithParent(const Rect& parentRect) const { SyncTo(AnchorReferenceWithin(parentRect)); }

void RectTransform::SyncTo(Vector2 reference) const {
  bool sameParent = synced_ && syncedParent_ == Ref<Transform>(transform->parent());
  // If the parent grows from 800 to 1000 wide about a centred pivot, a child anchored at its right
  // edge sees its reference go from 400 to 500. Its local x of 380 becomes 480 and the anchored x
  // stays -20. Under a new parent the local position is kept, and the anchored position changes
  // instead.
  if (sameParent && !(reference == syncedReference_))
    SetLocalXY(transform->localPosition().xy() + (reference - syncedReference_));
  Remember(reference);
}

void RectTransform::SyncAncestors() const {
  for (Transform* t = transform; t; t = t->parent())
    if (auto* r = t->gameObject->GetComponent<RectTransform>()) r->SyncWithParent();
}

Vector2 RectTransform::anchoredPosition() const {
  // The sync also refreshes syncedReference_, which the next line subtracts.
  SyncWithParent();
  return transform->localPosition().xy() - syncedReference_;
}

void RectTransform::SetAnchoredPosition(Vector2 value) {
  // No sync is needed first, since the local x and y are overwritten anyway.
  Vector2 reference = AnchorReference();
  SetLocalXY(reference + value);
  Remember(reference);
}

Vector2 RectTransform::offsetMin() const { return anchoredPosition() - Mul(sizeDelta_, pivot_); }

Vector2 RectTransform::offsetMax() const {
  return anchoredPosition() + Mul(sizeDelta_, Vector2{1, 1} - pivot_);
}

void RectTransform::SetAnchorMin(Vector2 value) { SetAnchors(value, anchorMax_); }
void RectTransform::SetAnchorMax(Vector2 value) { SetAnchors(anchorMin_, value); }

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
  // The size delta is untouched, so the rect may change size. Moving both anchors from 0.5 to 1 in
  // a centred 800-wide parent moves the reference by 400, and the local x follows at once.
  Vector2 kept = anchoredPosition();
  anchorMin_ = min;
  anchorMax_ = max;
  transform->MarkLayout();
  SetAnchoredPosition(kept);
}

void RectTransform::SetPivot(Vector2 value) {
  // The reference depends on the pivot only where the anchors are apart. Where they coincide, the
  // local position stays and the rect shifts around it.
  Vector2 kept = anchoredPosition();
  pivot_ = value;
  transform->MarkLayout();
  SetAnchoredPosition(kept);
}

void RectTransform::SetSizeDelta(Vector2 value) {
  // Settles any pending move of the parent's rect first. The pivot point then stays put and the
  // rect grows or shrinks around it.
  SyncWithParent();
  sizeDelta_ = value;
  transform->MarkLayout();
}

void RectTransform::SetOffsetMin(Vector2 value) {
  Vector2 shift = value - offsetMin();
  // Moving the pivot by this share keeps the upper-right corner fixed. With pivot 0.25, size delta
  // 100 and position 0, the offsets are -25 and 75; setting the minimum to -5 gives position 15
  // and size delta 80, so the maximum is still 75.
  Vector2 position = anchoredPosition() + Mul(shift, Vector2{1, 1} - pivot_);
  sizeDelta_ = sizeDelta_ - shift;
  transform->MarkLayout();
  SetAnchoredPosition(position);
}

void RectTransform::SetOffsetMax(Vector2 value) {
  Vector2 shift = value - offsetMax();
  // The mirror case: a share equal to the pivot keeps the lower-left corner fixed.
  Vector2 position = anchoredPosition() + Mul(shift, pivot_);
  sizeDelta_ = sizeDelta_ + shift;
  transform->MarkLayout();
  SetAnchoredPosition(position);
}

void RectTransform::StretchToParent(float left, float bottom, float right, float top) {
  SetAnchors({0, 0}, {1, 1});
  SetOffsetMin({left, bottom});
  // Negated because offsets from the upper-right anchor point inward when negative. Insets of 10
  // left and right leave an 800-wide parent a child 780 wide.
  SetOffsetMax({-right, -top});
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  // The world matrix includes every ancestor's local position, so a resize not yet applied higher
  // up would give stale corners.
  SyncAncestors();
  Rect r = rect();
  Matrix4x4 toWorld = transform->localToWorldMatrix();
  return {toWorld.MultiplyPoint3x4({r.x, r.y, 0}), toWorld.MultiplyPoint3x4({r.x, r.y + r.height, 0}),
          toWorld.MultiplyPoint3x4({r.x + r.width, r.y + r.height, 0}),
          toWorld.MultiplyPoint3x4({r.x + r.width, r.y, 0})};
}

std::array<Vector2, 4> RectTransform::GetScreenCorners() const {
  // Stays four zero points when there is no canvas.
  std::array<Vector2, 4> out{};
  Canvas* c = canvas();
  if (!c) return out;
  auto world = GetWorldCorners();
  for (size_t i = 0; i < 4; ++i) out[i] = c->CanvasToScreen(c->WorldToCanvas(world[i]));
  return out;
}

Rect RectTransform::canvasRect() const {
  Canvas* c = canvas();
  if (!c) return {};
  auto world = GetWorldCorners();
  std::array<Vector2, 4> points{};
  for (size_t i = 0; i < 4; ++i) points[i] = c->WorldToCanvas(world[i]).xy();
  return BoundsOf(points);
}

Rect RectTransform::screenRect() const { return canvas() ? BoundsOf(GetScreenCorners()) : Rect{}; }

Vector2 RectTransform::screenCenter() const {
  auto corners = GetScreenCorners();
  // Corners 0 and 2 are diagonal opposites, so this relies on the order GetWorldCorners returns.
  return (corners[0] + corners[2]) * 0.5f;
}

Canvas* RectTransform::canvas() const {
  Canvas* found = nullptr;
  for (Transform* t = transform; t; t = t->parent())
    if (auto* c = t->gameObject->GetComponent<Canvas>()) found = c;
  return found;
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screenPoint, Vector2& local) const {
  Canvas* c = canvas();
  if (!c) return false;
  SyncAncestors();
  Vector3 s = transform->lossyScale();
  // A nearly zero scale has no usable inverse. `local` is left unchanged whenever false is
  // returned.
  if (std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f) return false;
  Vector3 world = c->CanvasToWorld(c->ScreenToCanvas(screenPoint));
  local = transform->InverseTransformPoint(world).xy();
  return true;
}

namespace ui {
GameObject* CreateObject(std::string name, Transform* parent) {
  // The parent is passed at creation, so the rect added next records its reference against that
  // parent.
  GameObject* object = GameObject::Create(std::move(name), parent);
  object->AddComponent<RectTransform>();
  return object;
}
}  // namespace ui

}  // namespace engine
