// Acting on controls by object, path or name, for tests and the script
// runner. A path is "Root/Child/Grandchild" from a root of a loaded scene; a
// name without "/" must name exactly one active object.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/math.hpp"

namespace engine {

class GameObject;

namespace ui {

struct Lookup {
  GameObject* object = nullptr;  // also set when the object is inactive
  std::string error;             // empty when the object can be acted on
  explicit operator bool() const { return object && error.empty(); }
};

// Finds an active object by path or unique name, saying why not otherwise
// (unknown, inactive, ambiguous).
Lookup FindForInput(std::string_view pathOrName);

// Queues a press and a release at the centre of the control's rect for the
// next input phase, so whatever is drawn over it takes the tap instead (and
// the log says so). False, with an error line, when the object is inactive
// or not a control on a canvas.
bool Tap(GameObject* object);
bool Tap(std::string_view pathOrName);

// Clicks the button at once, without hit-testing: its pointer-down handlers
// (the click sound), then its click listeners. False, with an error line,
// when the object is unknown, inactive, has no button or the button is not
// interactable.
bool ClickButton(std::string_view pathOrName);

// "Root/Child/Name".
std::string PathOf(const GameObject* object);
// The centre of the object's rect in screen pixels (0, 0 without a rect).
Vector2 CenterOf(const GameObject* object);

}  // namespace ui
}  // namespace engine
