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

}  // namespace engine::sdl
