// PNG files through libpng, so the front-end needs no image library of
// SDL's: pictures are read into 32-bit RGBA surfaces (palettes, grey,
// 16-bit samples and transparency keys expanded to RGBA) and surfaces are
// written as 8-bit RGBA with libpng's defaults (the bytes SDL_image wrote).
// Main thread or not: no shared state.
#pragma once

#include <string>

#include "platform/core/result.hpp"

struct SDL_Surface;

namespace engine::sdl {

// A new surface (SDL_PIXELFORMAT_RGBA32) for the caller to free, or why
// the file cannot be read.
Result<SDL_Surface*> LoadPng(const std::string& file);
// The surface's pixels (any 32-bit format with or without alpha) as an
// RGBA PNG at `file`; nothing is left there when that fails.
Result<void> SavePng(SDL_Surface* surface, const std::string& file);

}  // namespace engine::sdl
