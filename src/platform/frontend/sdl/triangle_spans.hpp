// A flat-coloured triangle as the rows of whole pixels it covers, for
// renderers that fill rects far faster than they rasterise triangles (the
// software renderer fills a rect row like memset, and tests every pixel of
// a triangle's bounding box). A pixel is covered when its centre is inside;
// centres on an edge go to the triangle on the edge's right (a top-left
// rule), so triangles that share an edge cover each pixel once.
#pragma once

#include <SDL.h>

#include <vector>

namespace engine::sdl {

// Appends the rows of `v` (SDL pixel coordinates, y down) that fall inside
// width x height, one rect per row.
void AppendTriangleSpans(const SDL_FPoint v[3], int width, int height, std::vector<SDL_FRect>& out);

// Whether `a` and `b` are the two halves of an upright rectangle (split
// along a diagonal, in either order); if so, `rect` is what the two cover
// inside width x height, the pixels of AppendTriangleSpans for both in a
// single rect (of no width or height when none falls inside).
bool UprightRectangle(const SDL_FPoint a[3], const SDL_FPoint b[3], int width, int height, SDL_FRect& rect);

// Joins spans of one colour that meet: those on a row that touch or overlap
// into one, then a run of rows with the same span into one taller rect (the
// two halves of an upright rectangle become a single rect, a trapezoid one
// rect a row). The pixels covered stay exactly the same; the renderer pays
// per rect as well as per pixel. The spans may come in any order (each
// triangle's rows in order, one triangle after another, is the fast case);
// rects taller than a row (from UprightRectangle) are kept as they are.
void CoalesceSpans(std::vector<SDL_FRect>& spans);

}  // namespace engine::sdl
