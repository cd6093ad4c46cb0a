#include "platform/core/layout_marks.hpp"

#include <algorithm>

#include "platform/core/process_state.hpp"
#include "platform/core/transform.hpp"

namespace engine::layout_marks {

namespace {
// Past this many subtrees one pass over everything is as cheap.
constexpr size_t kMaxSubtrees = 32;
// The list's marks gather over the frames between two pointer events.
constexpr size_t kMaxListSubtrees = 64;

const ProcessReset kReset{[] {
  detail::Subtrees().clear();
  detail::ListSubtrees().clear();
  Mark();
}};

enum class Added { kAlready, kNow, kFull };

Added AddOnce(std::vector<Ref<Transform>>& list, const Ref<Transform>& ref, size_t max) {
  if (std::find(list.begin(), list.end(), ref) != list.end()) return Added::kAlready;
  if (list.size() >= max) return Added::kFull;
  list.push_back(ref);
  return Added::kNow;
}
}  // namespace

std::vector<Ref<Transform>>& detail::Subtrees() {
  static std::vector<Ref<Transform>> list;
  return list;
}

std::vector<Ref<Transform>>& detail::ListSubtrees() {
  static std::vector<Ref<Transform>> list;
  return list;
}

void MarkSubtree(Transform* t) {
  detail::moved = true;
  if (detail::all || !t) return;
  const Ref<Transform> ref(t);
  const Added forLayout = AddOnce(detail::Subtrees(), ref, kMaxSubtrees);
  if (forLayout == Added::kFull) {
    detail::Subtrees().clear();
    detail::all = true;
    return;
  }
  // One already marked for the layout went to the list's marks with it (both
  // are emptied together, or the whole list is marked).
  if (forLayout == Added::kAlready || detail::wholeList) return;
  if (AddOnce(detail::ListSubtrees(), ref, kMaxListSubtrees) == Added::kFull) {
    detail::ListSubtrees().clear();
    detail::wholeList = true;
  }
}

void TakeSubtrees(std::vector<Ref<Transform>>& out) {
  out.clear();
  out.swap(detail::Subtrees());
}

void TakeListSubtrees(std::vector<Ref<Transform>>& out) {
  out.clear();
  out.swap(detail::ListSubtrees());
}

void ClearLayout() {
  detail::Subtrees().clear();
  if (detail::all) detail::wholeList = true;
  detail::all = false;
  detail::moved = true;
}

void ClearAll() {
  detail::Subtrees().clear();
  detail::ListSubtrees().clear();
  detail::all = detail::moved = detail::wholeList = false;
}

}  // namespace engine::layout_marks
