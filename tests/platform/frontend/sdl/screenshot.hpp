// Reading back what the front-end drew: a PNG written by SaveScreenshot,
// with pixels addressed in the runtime's screen points (origin lower-left).
#pragma once

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/math.hpp"
#include "platform/frontend/sdl/png_file.hpp"

namespace frontendtest {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool Near(Rgb o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
  static Rgb Of(engine::Color c) {
    return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
            static_cast<int>(std::lround(c.b * 255))};
  }
};

class Screenshot {
 public:
  explicit Screenshot(const std::string& file) {
    if (auto loaded = engine::sdl::LoadPng(file)) {
      surface_ = SDL_ConvertSurfaceFormat(*loaded, SDL_PIXELFORMAT_ARGB8888, 0);
      SDL_FreeSurface(*loaded);
    }
  }
  ~Screenshot() {
    if (surface_) SDL_FreeSurface(surface_);
  }
  Screenshot(const Screenshot&) = delete;
  Screenshot& operator=(const Screenshot&) = delete;

  bool ok() const { return surface_ != nullptr; }
  int width() const { return surface_ ? surface_->w : 0; }
  int height() const { return surface_ ? surface_->h : 0; }

  // The pixel at a screen point (y up from the bottom).
  Rgb At(engine::Vector2 screen) const { return AtPixel(static_cast<int>(screen.x), height() - 1 - static_cast<int>(screen.y)); }
  Rgb AtPixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {-1, -1, -1};
    auto* row = static_cast<const uint8_t*>(surface_->pixels) + y * surface_->pitch;
    uint32_t p = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
  }
  // Pixels of the rect (screen points) whose colour is near `colour`.
  int CountNear(float x, float y, float w, float h, Rgb colour, int tolerance) const {
    int n = 0;
    for (int py = static_cast<int>(y); py < static_cast<int>(y + h); ++py)
      for (int px = static_cast<int>(x); px < static_cast<int>(x + w); ++px)
        if (At({static_cast<float>(px), static_cast<float>(py)}).Near(colour, tolerance)) ++n;
    return n;
  }

 private:
  SDL_Surface* surface_ = nullptr;
};

}  // namespace frontendtest
