/*
 * Finds objects by name or path and sends them pointer input, for callers that hold no pointer to
 * them. A lookup gathers the candidates, narrows them to the active ones and returns either a
 * single object or an error text. Tap and ClickButton refuse on that error and log it under their
 * own name; otherwise they hand the object to PointerInput.
 */
#include "platform/ui/tap.hpp"

#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/pointer_input.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine::ui {

namespace {

// One leading '/' is dropped, so "/Shop" is searched as a plain name at any depth. With a path,
// each root of the right name adds at most one match, so two roots called "Root" can make
// "Root/Shop" ambiguous. Objects marked for destruction are left out.
std::vector<GameObject*> Matches(std::string_view pathOrName) {
  std::vector<GameObject*> out;
  Runtime* runtime = Runtime::Current();
  if (!runtime) return out;
  if (!pathOrName.empty() && pathOrName.front() == '/') pathOrName.remove_prefix(1);
  size_t slash = pathOrName.find('/');
  if (slash == std::string_view::npos) {
    for (GameObject* go : runtime->AllLoadedInOrder())
      if (go->name == pathOrName && !go->IsDestroyMarked()) out.push_back(go);
    return out;
  }
  std::string_view rootName = pathOrName.substr(0, slash), rest = pathOrName.substr(slash + 1);
  for (Scene* scene : runtime->loadedScenes())
    for (Transform* root : scene->roots())
      if (root->gameObject->name == rootName)
        if (Transform* t = root->Find(rest); t && !t->gameObject->IsDestroyMarked()) out.push_back(t->gameObject);
  return out;
}

// For a name that no object has: how many active objects have names that
// begin with it (cells named "ItemBag0", "ItemBag1", ... for "ItemBag").
std::string NamesThatBeginWith(std::string_view name) {
  // Returns a tail for the error text, or nothing for a path: for "ItemBag" with three cells, "; 3
  // active objects are named 'ItemBag0', 'ItemBag1', ...".
  Runtime* runtime = Runtime::Current();
  if (!runtime || name.empty() || name.find('/') != std::string_view::npos) return "";
  std::vector<std::string> names;
  for (GameObject* go : runtime->AllLoadedInOrder())
    if (go->activeInHierarchy() && !go->IsDestroyMarked() && go->name.starts_with(name)) names.push_back(go->name);
  if (names.empty()) return "";
  std::string out = "; " + std::to_string(names.size()) + " active object" + (names.size() == 1 ? " is" : "s are") +
                    " named '" + names.front() + "'";
  if (names.size() > 1) out += ", '" + names[1] + "'" + (names.size() > 2 ? ", ..." : "");
  return out;
}

bool Fail(const char* action, const std::string& why) {
  Log::Error(std::string(action) + ": " + why);
  return false;
}

}  // namespace

Lookup FindForInput(std::string_view pathOrName) {
  std::string quoted = "'" + std::string(pathOrName) + "'";
  std::vector<GameObject*> all = Matches(pathOrName);
  if (all.empty()) return {nullptr, "no object " + quoted + NamesThatBeginWith(pathOrName)};
  // Inactive namesakes don't count against a name: one active and two inactive matches still give
  // the active one.
  std::vector<GameObject*> active;
  for (GameObject* go : all)
    if (go->activeInHierarchy()) active.push_back(go);
  if (active.empty()) return {all.front(), quoted + " is inactive"};
  // The first match is returned along with the error, so callers must test the Lookup itself and
  // not just its object.
  if (active.size() > 1)
    return {active.front(), quoted + " names " + std::to_string(active.size()) + " active objects; give a path"};
  return {active.front(), ""};
}

bool Tap(GameObject* object) {
  if (!object) return Fail("Tap", "no object");
  if (!object->activeInHierarchy()) return Fail("Tap", "'" + PathOf(object) + "' is inactive");
  auto* rect = object->GetComponent<RectTransform>();
  // The tap is aimed at a point on the screen, which needs both a rect and a canvas.
  if (!rect || !rect->canvas()) return Fail("Tap", "'" + PathOf(object) + "' is not a control on a canvas");
  PointerInput::Tap(rect->screenCenter(), object);
  return true;
}

bool Tap(std::string_view pathOrName) {
  Lookup found = FindForInput(pathOrName);
  if (!found) return Fail("Tap", found.error);
  return Tap(found.object);
}

bool ClickButton(std::string_view pathOrName) {
  Lookup found = FindForInput(pathOrName);
  if (!found) return Fail("ClickButton", found.error);
  auto* button = found.object->GetComponent<Button>();
  std::string quoted = "'" + PathOf(found.object) + "'";
  // Checked before interactable, so a disabled button is reported as having no enabled button.
  if (!button || !button->IsEnabled()) return Fail("ClickButton", quoted + " has no enabled button");
  if (!button->IsInteractable()) return Fail("ClickButton", quoted + " is not interactable");
  PointerInput::SendClick(found.object);
  return true;
}

// Built from the object upwards, with no leading '/'. A root gives just its name, which
// FindForInput then searches at every depth.
std::string PathOf(const GameObject* object) {
  if (!object) return "";
  std::string path = object->name;
  for (Transform* t = object->transform->parent(); t; t = t->parent()) path = t->gameObject->name + "/" + path;
  return path;
}

Vector2 CenterOf(const GameObject* object) {
  auto* rect = object ? object->GetComponent<RectTransform>() : nullptr;
  return rect && rect->canvas() ? rect->screenCenter() : Vector2{};
}

}  // namespace engine::ui
