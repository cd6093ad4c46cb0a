// The marks that tell the screen layout (ui_elements.hpp) what changed since
// its last pass. Main thread.
//
// A subtree mark (MarkSubtree): that transform's rect and everything below
// it are laid out at the next pass (rect syncs, grid placements). It comes
// from a change of activity, parent or sibling order of a transform the walk
// visits, a screen control added or enabled or disabled there, a rect's
// anchors, pivot or size; when the transform is a grid's cell the grid's
// subtree is marked instead (the grid places its cells again).
// The whole mark (Mark): every canvas is laid out again: the screen's size, a
// canvas's settings, a control destroyed, more subtrees than are worth
// keeping apart.
// The move mark: a move, turn or scale of a transform the walk visits, or a
// control marked for destruction. Rects do not depend on where their
// parents are, so only the element list (the controls' corners on screen)
// is made again, when it is next asked for.
// All of them are conservative: a mark too many costs one walk.
#pragma once

#include <vector>

#include "platform/core/object.hpp"

namespace engine {
class Transform;
}

namespace engine::layout_marks {

namespace detail {
inline bool all = true;
inline bool moved = true;
std::vector<Ref<Transform>>& Subtrees();
}  // namespace detail

inline void Mark() { detail::all = detail::moved = true; }
inline void MarkMoved() { detail::moved = true; }
void MarkSubtree(Transform* t);

inline bool AllMarked() { return detail::all; }
inline bool LayoutMarked() { return detail::all || !detail::Subtrees().empty(); }
inline bool ListMarked() { return LayoutMarked() || detail::moved; }
// The subtrees marked since the last call (none after a whole mark).
std::vector<Ref<Transform>> TakeSubtrees();
// The layout pass is done; the list is still to be made.
void ClearLayout();
// The list is made (after laying out).
void ClearAll();

}  // namespace engine::layout_marks
