#include "platform/core/layout_marks.hpp"

#include <algorithm>

#include "platform/core/process_state.hpp"
#include "platform/core/transform.hpp"

namespace engine::layout_marks {

namespace {
// Past this many subtrees one pass over everything is as cheap.
constexpr size_t kMaxSubtrees = 32;

const ProcessReset kReset{[] {
  detail::Subtrees().clear();
  Mark();
}};
}  // namespace

std::vector<Ref<Transform>>& detail::Subtrees() {
  static std::vector<Ref<Transform>> list;
  return list;
}

void MarkSubtree(Transform* t) {
  detail::moved = true;
  if (detail::all || !t) return;
  auto& list = detail::Subtrees();
  const Ref<Transform> ref(t);
  if (std::find(list.begin(), list.end(), ref) != list.end()) return;
  if (list.size() >= kMaxSubtrees) {
    list.clear();
    detail::all = true;
    return;
  }
  list.push_back(ref);
}

std::vector<Ref<Transform>> TakeSubtrees() {
  std::vector<Ref<Transform>> out;
  out.swap(detail::Subtrees());
  return out;
}

void ClearLayout() {
  detail::Subtrees().clear();
  detail::all = false;
  detail::moved = true;
}

void ClearAll() {
  detail::Subtrees().clear();
  detail::all = detail::moved = false;
}

}  // namespace engine::layout_marks
