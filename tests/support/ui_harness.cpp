/*
 * Builds canvases and clickable buttons for tests and converts canvas points to the screen points
 * where input would land.
 */
#include "ui_harness.hpp"

namespace testsupport {

UiScope::UiScope() { engine::PointerInput::Clear(); }

UiScope::~UiScope() { engine::PointerInput::Clear(); }

engine::Canvas* MakeCanvas(const std::string& name, int sortingOrder) {
  auto* canvas = engine::GameObject::Create(name)->AddComponent<engine::Canvas>();
  canvas->sortingOrder = sortingOrder;
  return canvas;
}

engine::Button* MakeButton(engine::Transform* parent, const std::string& name, engine::Vector2 center,
                           engine::Vector2 size, std::map<std::string, int>& clicks) {
  engine::GameObject* go = engine::ui::CreateObject(name, parent);
  auto* rect = go->GetComponent<engine::RectTransform>();
  rect->SetSizeDelta(size);
  rect->SetAnchoredPosition(center);
  go->AddComponent<engine::Image>();
  auto* button = go->AddComponent<engine::Button>();
  // The map is held by reference, so it must outlive the button's last click; the name is copied
  // because the caller's string may be gone by then. A first click creates the entry at 0 and
  // makes it 1.
  button->onClick.AddListener([&clicks, name] { ++clicks[name]; });
  return button;
}

engine::Vector2 ScreenPoint(const engine::Canvas* canvas, engine::Vector2 canvasPoint) {
  return canvas->CanvasToScreen({canvasPoint.x, canvasPoint.y, 0});
}

}  // namespace testsupport
