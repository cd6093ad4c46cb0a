// Screen-control helpers for tests: a canvas at the reference size, buttons
// with images at given canvas points, and click counting.
#pragma once

#include <map>
#include <string>

#include "platform/core/game_object.hpp"
#include "platform/core/screen.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/rect_transform.hpp"

namespace testsupport {

// Clears the pointer router around a test (the screen is at its default
// size at every test's start, as all process state is).
class UiScope {
 public:
  UiScope();
  ~UiScope();
  UiScope(const UiScope&) = delete;
  UiScope& operator=(const UiScope&) = delete;
};

engine::Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0);

// A button with an image, its centre at `center` in its parent's space,
// counting its clicks in `clicks` under its name.
engine::Button* MakeButton(engine::Transform* parent, const std::string& name, engine::Vector2 center,
                           engine::Vector2 size, std::map<std::string, int>& clicks);

// The screen point of a point in canvas space.
engine::Vector2 ScreenPoint(const engine::Canvas* canvas, engine::Vector2 canvasPoint);

}  // namespace testsupport
