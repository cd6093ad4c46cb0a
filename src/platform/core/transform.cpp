/*
 * Links transforms into a tree and derives world placement from local values on demand. Matrices
 * are built from the root down and kept until a local value or a parent changes, which drops them
 * for the subtree below. Reparenting detaches first, then links both sides, hands the new parent's
 * scene down and, if asked, works out local values that restore the old world placement.
 */
#include "platform/core/transform.hpp"

#include <algorithm>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene.hpp"

namespace engine {

void Transform::SetSceneOfSubtree(Transform* t, Scene* scene) {
  // A root canvas's scene decides its drawing order.
  if (t->inLayout_ && t->gameObject->scene() != scene) layout_marks::Mark();
  t->gameObject->SetSceneInternal(scene);
  for (Transform* c : t->children()) SetSceneOfSubtree(c, scene);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

void Transform::DetachFromParent() {
  // Runs while parent_ still points to the old parent, whose layout flag this check also reads.
  NoteStructureChange();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  } else if (Scene* s = gameObject->scene()) {
    s->RemoveRoot(this);
  }
  parent_ = nullptr;
  DropWorld();
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  // IsChildOf starts at the transform itself, so this also refuses making it its own parent;
  // either case would close a loop that the walks up parent_ never leave.
  if (newParent && newParent->IsChildOf(this)) {
    Log::Error("Cannot make '" + gameObject->name + "' a child of its own descendant '" +
               newParent->gameObject->name + "'");
    return;
  }
  // Read before detaching, since all three are derived through the old parent.
  Vector3 worldPos = position();
  Quaternion worldRot = rotation();
  Vector3 worldScale = lossyScale();

  DetachFromParent();
  parent_ = newParent;
  DropWorld();
  if (newParent) {
    newParent->children_.push_back(this);
    NoteStructureChange();
    SetSceneOfSubtree(this, newParent->gameObject->scene());
  } else if (Scene* s = gameObject->scene()) {
    s->roots_.push_back(this);
  }

  if (worldPositionStays) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::One();
    // World scale 6 under a parent scale of 2 gives local 3; on an axis where the parent's is 0
    // there is no quotient, so the world value is used as the local one.
    auto div = [](float a, float b) { return b == 0 ? a : a / b; };
    SetLocalScale({div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)});
  }
  if (Runtime* rt = Runtime::Current()) rt->OnActivationChanged(gameObject);
}

int Transform::GetSiblingIndex() const {
  const std::vector<Transform*>* list = nullptr;
  if (parent_) list = &parent_->children_;
  else if (Scene* s = gameObject->scene()) list = &s->roots();
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), this);
  return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void Transform::SetSiblingIndex(int index) {
  std::vector<Transform*>* list = nullptr;
  if (parent_) list = &parent_->children_;
  else if (Scene* s = gameObject->scene()) list = &s->roots_;
  if (!list) return;
  NoteStructureChange();
  list->erase(std::remove(list->begin(), list->end(), this), list->end());
  // The index counts places after the removal: in A, B, C, moving A to 1 leaves B, C and inserts
  // it between them, giving B, A, C.
  int clamped = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + clamped, this);
}

void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Takes the first child with each name and never backtracks, so a later sibling of the same name
// is not searched. An empty path gives null.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty() && current) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : current->children_)
      if (c->gameObject->name == part) {
        next = c;
        break;
      }
    current = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<Transform*>(current == this ? nullptr : current);
}

const Matrix4x4& Transform::World() const {
  if (!worldKept_) {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    world_ = parent_ ? parent_->World() * local : local;
    worldKept_ = true;
  }
  return world_;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
  if (!inverseKept_) {
    worldInverse_ = World().Inverse();
    inverseKept_ = true;
  }
  return worldInverse_;
}

void Transform::DropWorldOfSubtree() {
  worldKept_ = false;
  inverseKept_ = false;
  // A kept inverse implies a kept world matrix, as worldToLocalMatrix builds that first, so
  // testing worldKept_ alone misses no child.
  for (Transform* c : children_)
    if (c->worldKept_) c->DropWorldOfSubtree();
}

Vector3 Transform::position() const {
  return parent_ ? parent_->World().MultiplyPoint3x4(localPosition_) : localPosition_;
}

void Transform::SetPosition(Vector3 world) {
  SetLocalPosition(parent_ ? parent_->worldToLocalMatrix().MultiplyPoint3x4(world) : world);
}

Quaternion Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quaternion world) {
  SetLocalRotation(parent_ ? parent_->rotation().Inverse() * world : world);
}

// Multiplies the scales axis by axis up the chain, leaving out rotations between the levels.
Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), localScale_) : localScale_;
}

}  // namespace engine
