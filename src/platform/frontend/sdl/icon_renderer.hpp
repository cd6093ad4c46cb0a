// Pictures of world objects, for the item icons the picture generator
// writes into assets/Icons/: the shapes under a model drawn flat-shaded from
// a three-quarter view above and to the right, framed to fill the picture,
// four times supersampled, on a transparent ground with a light outline so
// dark items stand out on dark panels. Uses SDL's software renderer only
// (no display, no SDL start-up needed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class GameObject;
}

namespace engine::sdl {

// RGBA, `size` squared, row 0 at the top; empty when nothing can be drawn.
std::vector<uint8_t> RenderIcon(const GameObject& model, int size);

// Writes RGBA pixels (row 0 at the top) as a PNG; an error text or "".
std::string WritePng(const std::string& file, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace engine::sdl
