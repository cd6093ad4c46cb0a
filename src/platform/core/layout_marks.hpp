// The marks that tell the screen layout (ui_elements.hpp) what changed since
// its last walk. Main thread.
//
// The layout mark: a parent, sibling order, activity or scene change of or
// next to a transform the walk visits; a screen control added, enabled,
// disabled, marked for destruction or destroyed; a rect's anchors, pivot or
// size; the screen's size; a move of a grid's cell (the grid puts it back).
// The layout walk (rect syncs, grid placements) runs only when it is set.
//
// The move mark: a move, turn or scale of a transform the walk visits. Rects
// do not depend on where their parents are, so only the element list (the
// controls' corners on screen) has to be made again, when it is next asked
// for. Both marks are conservative: a mark too many costs one walk.
#pragma once

namespace engine::layout_marks {

namespace detail {
inline bool layout = true;
inline bool moved = true;
}  // namespace detail

inline void Mark() { detail::layout = detail::moved = true; }
inline void MarkMoved() { detail::moved = true; }
inline bool LayoutMarked() { return detail::layout; }
inline bool ListMarked() { return detail::layout || detail::moved; }
// The layout walk is done; the list is still to be made.
inline void ClearLayout() {
  detail::layout = false;
  detail::moved = true;
}
// The list is made (after laying out).
inline void ClearAll() { detail::layout = detail::moved = false; }

}  // namespace engine::layout_marks
