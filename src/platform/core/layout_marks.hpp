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
// The element list is patched where it can be: the subtree marks made since
// the list was last made say which parts of it are walked again, a move is
// found by comparing each listed transform's placement with the one it was
// listed at. The whole-list mark (MarkWholeList) makes it by a walk of
// everything: a listed object or control marked for destruction, the
// objects of another runtime.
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
inline bool wholeList = true;
std::vector<Ref<Transform>>& Subtrees();
std::vector<Ref<Transform>>& ListSubtrees();
}  // namespace detail

inline void Mark() { detail::all = detail::moved = detail::wholeList = true; }
inline void MarkMoved() { detail::moved = true; }
inline void MarkWholeList() { detail::moved = detail::wholeList = true; }
void MarkSubtree(Transform* t);

inline bool AllMarked() { return detail::all; }
inline bool LayoutMarked() { return detail::all || !detail::Subtrees().empty(); }
inline bool ListMarked() { return LayoutMarked() || detail::moved; }
inline bool WholeListMarked() { return detail::all || detail::wholeList; }
// The subtrees marked for the layout since the last call (none after a
// whole mark), in `out` (its earlier content is dropped).
void TakeSubtrees(std::vector<Ref<Transform>>& out);
// The subtrees marked since the list was last made (meaningless when the
// whole list is marked), in `out` likewise.
void TakeListSubtrees(std::vector<Ref<Transform>>& out);
// The layout pass is done; the list is still to be made (by a walk of
// everything after a whole layout).
void ClearLayout();
// The list is made (after laying out).
void ClearAll();

}  // namespace engine::layout_marks
