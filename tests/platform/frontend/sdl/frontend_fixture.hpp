// A runtime on the manual clock with an offscreen front-end of a given size,
// and helpers to put controls on a canvas and read back what was drawn.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "harness.hpp"
#include "platform/frontend/sdl/letterbox.hpp"
#include "platform/frontend/sdl/sdl_frontend.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/image.hpp"
#include "platform/ui/rect_transform.hpp"
#include "screenshot.hpp"
#include "ui_harness.hpp"

namespace frontendtest {

class FrontendFixture {
 public:
  explicit FrontendFixture(int width = 720, int height = 1280, std::shared_ptr<engine::RingSink> console = nullptr,
                           bool consoleButton = false) {
    engine::sdl::FrontendOptions options;
    options.window = false;
    options.width = width;
    options.height = height;
    options.sound = false;
    options.console = std::move(console);
    options.consoleButton = consoleButton;
    frontend = std::make_unique<engine::sdl::Frontend>(harness.runtime(), options);
  }

  std::unique_ptr<Screenshot> Shot(const std::string& name = "shot") {
    auto file = harness.dataDir() / (name + ".png");
    if (auto saved = frontend->SaveScreenshot(file.string()); !saved) ADD_FAILURE() << saved.error();
    return std::make_unique<Screenshot>(file.string());
  }

  // A press and a release at a screen point, as the window would send
  // them, then one frame.
  void Click(engine::Vector2 screen) {
    engine::Vector2 window = frontend->letterbox().ScreenToWindow(screen);
    frontend->MouseDown(window);
    frontend->MouseUp(window);
    harness.Frames(1);
  }

  testsupport::UiScope ui;
  testsupport::Harness harness;
  std::unique_ptr<engine::sdl::Frontend> frontend;
};

// A plain coloured image at a canvas point.
inline engine::Image* Block(engine::Transform* parent, const std::string& name, engine::Vector2 center,
                            engine::Vector2 size, engine::Color color) {
  engine::GameObject* go = engine::ui::CreateObject(name, parent);
  auto* rect = go->GetComponent<engine::RectTransform>();
  rect->SetSizeDelta(size);
  rect->SetAnchoredPosition(center);
  auto* image = go->AddComponent<engine::Image>();
  image->color = color;
  return image;
}

inline engine::Vector2 Centre(const engine::GameObject* object) {
  return object->GetComponent<engine::RectTransform>()->screenCenter();
}

}  // namespace frontendtest
