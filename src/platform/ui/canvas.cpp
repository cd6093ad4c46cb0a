/*
 * Fits a canvas to the screen and decides which canvases are drawn and in what order. The scale is
 * worked out from the current screen size at each call, and size, rect and the screen conversions
 * all derive from it. Enabled canvases sit in one shared list, filled by OnEnable and emptied by
 * OnDisable, which the draw order queries filter by the current runtime. The public settings are
 * plain fields, so NoteSettingChanges finds edits by comparing them with the copy in seen_.
 */
#include "platform/ui/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/core/layout_marks.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/scene.hpp"
#include "platform/core/screen.hpp"
#include "platform/core/transform.hpp"
#include "platform/ui/pointer_input.hpp"

namespace engine {

Canvas::Canvas() {
  AddComponentKind(kComponentKind);
  RectTransform::Of(gameObject);
}

float Canvas::scaleFactor() const {
  float rw = referenceResolution.x > 0 ? referenceResolution.x : kReferenceResolution.x;
  float rh = referenceResolution.y > 0 ? referenceResolution.y : kReferenceResolution.y;
  float byWidth = std::log2(static_cast<float>(Screen::width()) / rw);
  float byHeight = std::log2(static_cast<float>(Screen::height()) / rh);
  float match = Clamp01(matchWidthOrHeight);
  return std::exp2(byWidth + (byHeight - byWidth) * match);
}

Vector2 Canvas::size() const {
  float scale = scaleFactor();
  return {static_cast<float>(Screen::width()) / scale, static_cast<float>(Screen::height()) / scale};
}

Rect Canvas::rect() const {
  Vector2 s = size();
  return {-s.x * 0.5f, -s.y * 0.5f, s.x, s.y};
}

bool Canvas::isRootCanvas() const {
  // The search starts at the parent, so the canvas does not find itself, and it goes all the way
  // up: a canvas several levels above counts too.
  for (Transform* t = transform->parent(); t; t = t->parent())
    if (t->gameObject->GetComponent<Canvas>()) return false;
  return true;
}

Vector3 Canvas::WorldToCanvas(Vector3 world) const { return transform->InverseTransformPoint(world); }

Vector3 Canvas::CanvasToWorld(Vector3 canvasPoint) const { return transform->TransformPoint(canvasPoint); }

// Moves the origin from the screen's centre to its corner: on a 1080x1920 screen at scale 1.5,
// canvas (-360, -640) becomes pixel (0, 0). The z is dropped, and ScreenToCanvas returns it as 0.
Vector2 Canvas::CanvasToScreen(Vector3 canvasPoint) const {
  float scale = scaleFactor();
  return {canvasPoint.x * scale + Screen::width() * 0.5f, canvasPoint.y * scale + Screen::height() * 0.5f};
}

Vector3 Canvas::ScreenToCanvas(Vector2 screenPoint) const {
  float scale = scaleFactor();
  return {(screenPoint.x - Screen::width() * 0.5f) / scale, (screenPoint.y - Screen::height() * 0.5f) / scale, 0};
}

namespace {

// The runtime is the one current at OnEnable; the queries use it to pass over canvases that belong
// to another.
struct Listed {
  Canvas* canvas;
  Runtime* runtime;
};

// Canvases from their OnEnable to their OnDisable (the runtime disables every
// live component before it goes, so none outlives its runtime here).
std::vector<Listed>& EnabledCanvases() {
  static std::vector<Listed> list;
  return list;
}

// Where an object comes in the walk of the loaded scenes (scene, then the
// sibling index of each ancestor from the root down).
std::vector<int> HierarchyOrder(const GameObject* object, const std::vector<Scene*>& scenes) {
  std::vector<int> key;
  const Transform* t = object->transform;
  for (; t; t = t->parent()) key.push_back(t->GetSiblingIndex());
  // An object whose scene is not in the list gets the index one past the end, so it sorts after
  // the loaded scenes.
  auto scene = std::find(scenes.begin(), scenes.end(), object->scene());
  key.push_back(static_cast<int>(scene - scenes.begin()));
  // The walk went from the object up to its root, so the key is turned round to compare the scene
  // first. Child 1 of root 2 in scene 0 gives {0, 2, 1}, which sorts after its parent's {0, 2} and
  // before {0, 3}.
  std::reverse(key.begin(), key.end());
  return key;
}

}  // namespace

void Canvas::Awake() { PointerInput::EnsureInstalled(); }

void Canvas::OnEnable() {
  // Taken here so that the next NoteSettingChanges does not report edits made before enabling; the
  // mark below already covers them.
  seen_ = CurrentSettings();
  EnabledCanvases().push_back({this, Runtime::Current()});
  transform->MarkLayout();
}

void Canvas::OnDisable() {
  std::erase_if(EnabledCanvases(), [this](const Listed& l) { return l.canvas == this; });
  transform->MarkLayout();
}

void Canvas::NoteSettingChanges() {
  for (const Listed& l : EnabledCanvases()) {
    Settings now = l.canvas->CurrentSettings();
    if (now == l.canvas->seen_) continue;
    // The loop goes on after a change so that each canvas's copy is brought up to date in this
    // call; stopping early would leave further changes to mark the layout again next time.
    l.canvas->seen_ = now;
    layout_marks::Mark();
  }
}

namespace {
// Being listed is not enough: the canvas's state and ancestors are tested again at the time of the
// query.
bool DrawnRoot(const Listed& l, const Runtime* rt) {
  const Canvas* c = l.canvas;
  return l.runtime == rt && !c->IsDestroyMarked() && c->IsEnabled() && c->gameObject->activeInHierarchy() &&
         c->isRootCanvas();
}
}  // namespace

bool Canvas::IsDrawnRoot() const {
  const Runtime* rt = Runtime::Current();
  if (!rt) return false;
  const std::vector<Listed>& listed = EnabledCanvases();
  return std::any_of(listed.begin(), listed.end(),
                     [&](const Listed& l) { return l.canvas == this && DrawnRoot(l, rt); });
}

// Goes from cheap to dear: membership, then count, then order. With A and B drawn, {A} fails in
// the loop, {A, B, C} fails on the count, and {B, A} is settled only by the sort.
bool Canvas::DrawOrderIs(const std::vector<Canvas*>& roots) {
  const Runtime* rt = Runtime::Current();
  if (!rt) return roots.empty();
  size_t drawn = 0;
  for (const Listed& l : EnabledCanvases()) {
    if (!DrawnRoot(l, rt)) continue;
    if (std::find(roots.begin(), roots.end(), l.canvas) == roots.end()) return false;
    ++drawn;
  }
  // A canvas is listed once, so the same count means the same canvases.
  if (drawn != roots.size()) return false;
  return drawn <= 1 || RootCanvasesInDrawOrder() == roots;
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
  Runtime* rt = Runtime::Current();
  struct Entry {
    Canvas* canvas;
    std::vector<int> order;
  };
  std::vector<Entry> roots;
  if (!rt) return {};
  std::vector<Scene*> scenes;
  for (const Listed& l : EnabledCanvases()) {
    Canvas* c = l.canvas;
    if (!DrawnRoot(l, rt)) continue;
    // Fetched when the first drawn root turns up and shared by the rest, so their scene indices
    // refer to the same list.
    if (scenes.empty()) scenes = rt->loadedScenes();
    roots.push_back({c, HierarchyOrder(c->gameObject, scenes)});
  }
  // The hierarchy keys are made before sorting, so comparisons do not walk the tree. They break
  // ties in sortingOrder, which std::sort alone would leave in no fixed order.
  std::sort(roots.begin(), roots.end(), [](const Entry& a, const Entry& b) {
    if (a.canvas->sortingOrder != b.canvas->sortingOrder) return a.canvas->sortingOrder < b.canvas->sortingOrder;
    return a.order < b.order;
  });
  std::vector<Canvas*> out;
  out.reserve(roots.size());
  for (const Entry& e : roots) out.push_back(e.canvas);
  return out;
}

}  // namespace engine
