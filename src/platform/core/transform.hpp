// Placement of a scene object: parent, children in sibling order, local
// position / rotation / scale, and the world placement derived from them.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/layout_marks.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"

namespace engine {

class GameObject;

class Transform : public Object {
 public:
  explicit Transform(GameObject* owner) : gameObject(owner) {}

  GameObject* const gameObject;

  Transform* parent() const { return parent_; }
  // Keeps the world placement when worldPositionStays, else the local values.
  void SetParent(Transform* newParent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  Transform* root();

  int GetSiblingIndex() const;
  // Moves to `index` among the siblings, the others shifting up or down;
  // an index past the end means the last place, a negative one the first.
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();

  // A descendant by relative path of names ("Panel/Button"), or null.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* other) const;

  Vector3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vector3 v) {
    localPosition_ = v;
    DropWorld();
    NoteMove();
  }
  Quaternion localRotation() const { return localRotation_; }
  void SetLocalRotation(Quaternion q) {
    localRotation_ = q;
    DropWorld();
    NoteMove();
  }
  Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e.x, e.y, e.z)); }
  Vector3 localScale() const { return localScale_; }
  void SetLocalScale(Vector3 v) {
    localScale_ = v;
    DropWorld();
    NoteMove();
  }

  Vector3 position() const;
  void SetPosition(Vector3 world);
  Quaternion rotation() const;
  void SetRotation(Quaternion world);
  Vector3 lossyScale() const;

  // Kept from one call to the next while this transform and its ancestors
  // stay where they are (see DropWorld).
  Matrix4x4 localToWorldMatrix() const { return World(); }
  Matrix4x4 worldToLocalMatrix() const;
  Vector3 TransformPoint(Vector3 local) const { return localToWorldMatrix().MultiplyPoint3x4(local); }
  Vector3 InverseTransformPoint(Vector3 world) const { return worldToLocalMatrix().MultiplyPoint3x4(world); }

  // Set by the screen layout walk on every transform it visits
  // (`placesChildren`: its object is a grid, which puts its cells in place).
  // A change of such a transform, or of the parent, children or activity next
  // to one, marks the layout (layout_marks.hpp); other objects (the world)
  // never do. The flag stays once set: a control moved out of the screen's
  // trees marks the layout at worst once too often.
  void SetInLayout(bool placesChildren) {
    inLayout_ = true;
    placesChildren_ = placesChildren;
  }
  bool inLayout() const { return inLayout_; }
  // Marks this subtree for the layout (or the grid's that places it).
  void MarkLayout() {
    layout_marks::MarkSubtree(parent_ && parent_->placesChildren_ ? parent_ : this);
  }
  // Marks the layout when this transform or its parent is in it.
  void NoteStructureChange() {
    if (inLayout_ || (parent_ && parent_->inLayout_)) MarkLayout();
  }

 private:
  friend class GameObject;
  friend class Runtime;
  void DetachFromParent();
  static void SetSceneOfSubtree(Transform* t, class Scene* scene);
  // The world matrix and its inverse are kept on a transform only while they
  // are kept on its parent (World() makes the parent's first), so a subtree
  // whose root keeps none keeps none anywhere: dropping them after a change
  // stops at the first transform without them.
  const Matrix4x4& World() const;
  void DropWorld() {
    if (worldKept_) DropWorldOfSubtree();
  }
  void DropWorldOfSubtree();
  void NoteMove() {
    if (!inLayout_) return;
    if (parent_ && parent_->placesChildren_) layout_marks::MarkSubtree(parent_);
    else layout_marks::MarkMoved();
  }

  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  bool inLayout_ = false;
  bool placesChildren_ = false;
  mutable bool worldKept_ = false;
  mutable bool inverseKept_ = false;
  mutable Matrix4x4 world_;
  mutable Matrix4x4 worldInverse_;
};

}  // namespace engine
