// The SDL libraries a front-end needs, started for as long as one lives.
// SDL counts its own subsystem starts; SDL_ttf counts TTF_Init (PNG files
// go through libpng, png_file.hpp). Every failure is one log line and a
// session that says what it lacks, never an exception.
#pragma once

namespace engine::sdl {

class SdlSession {
 public:
  enum class Needs { Offscreen, Window };

  explicit SdlSession(Needs needs);
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;

  bool video() const { return video_; }  // a window can be made
  bool fonts() const { return fonts_; }  // SDL_ttf started

 private:
  bool events_ = false;
  bool video_ = false;
  bool fonts_ = false;
};

// SDL video drivers that show no window ("dummy", "offscreen", "evdev").
bool IsWindowlessDriver(const char* name);

// True when a window can be opened here: the video driver is not a dummy
// one and reports at least one display.
bool HasDisplay();

// True when the machine has a graphics device (a DRM node in /dev/dri, or
// NVIDIA's /dev/nvidia0). Without one OpenGL is Mesa's software rasterizer,
// which compiles its shaders with LLVM: a window drawn through it takes
// about 0.2 s longer to show its first frame and holds some 65 MB more than
// one drawn by SDL's own software renderer, which the front-end then uses.
bool HasGraphicsDevice();

}  // namespace engine::sdl
