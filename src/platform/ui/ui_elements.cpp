#include "platform/ui/ui_elements.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/core/game_object.hpp"
#include "platform/core/layout_marks.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/runtime.hpp"
#include "platform/core/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/grid_layout.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/ui/selectable.hpp"

namespace engine::ui {

namespace {

// One walk per root canvas carries each parent's rect and its placement in
// canvas space down the tree, so no control looks up its ancestors.
struct Walk {
  Canvas* canvas;
  float scale;
  Vector2 halfScreen;
  std::vector<UIElement>* out;  // null: layout only
  bool layout;                  // false: the list only (the layout is as it was left)

  Vector2 ToScreen(Vector3 canvasPoint) const {
    return {canvasPoint.x * scale + halfScreen.x, canvasPoint.y * scale + halfScreen.y};
  }
};

void Emit(const Walk& walk, GameObject* object, const Rect& r, const Matrix4x4& toCanvas) {
  std::array<Vector2, 4> corners{};
  const Vector3 local[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0},
                            {r.x + r.width, r.y, 0}};
  for (size_t i = 0; i < 4; ++i) corners[i] = walk.ToScreen(toCanvas.MultiplyPoint3x4(local[i]));
  bool any = false;
  for (auto& c : object->components())
    if (auto* g = detail::ComponentAs<Graphic>(c.get()); g && !g->IsDestroyMarked() && g->IsEnabled()) {
      walk.out->push_back({object, walk.canvas, g, corners});
      any = true;
    }
  if (any) return;
  for (auto& c : object->components())
    if (auto* s = detail::ComponentAs<Selectable>(c.get()); s && !s->IsDestroyMarked() && s->IsEnabled()) {
      walk.out->push_back({object, walk.canvas, nullptr, corners});
      return;
    }
}

// `listed`: false below a disabled nested canvas, whose controls are laid
// out but neither drawn nor hit.
void Visit(const Walk& walk, GameObject* object, const Rect& ownRect, const Matrix4x4& toCanvas, bool listed) {
  auto* grid = object->GetComponent<GridLayout>();
  object->transform->SetInLayout(grid != nullptr);
  if (walk.layout && grid && grid->IsActiveAndEnabled()) grid->ApplyIfChanged();
  listed = listed && walk.out;
  if (listed && object->GetComponent<RectTransform>()) Emit(walk, object, ownRect, toCanvas);
  for (Transform* child : object->transform->children()) {
    GameObject* go = child->gameObject;
    if (!go->activeInHierarchy()) continue;
    bool childListed = listed;
    if (auto* nested = go->GetComponent<Canvas>(); nested && !nested->IsEnabled()) childListed = false;
    Rect rect{};
    if (auto* r = go->GetComponent<RectTransform>()) {
      r->SyncWithParent(ownRect);
      rect = r->RectWithin(ownRect);
    }
    // Placement in canvas space matters only to the element list.
    if (childListed) {
      Matrix4x4 local = Matrix4x4::TRS(child->localPosition(), child->localRotation(), child->localScale());
      Visit(walk, go, rect, toCanvas * local, true);
    } else {
      Visit(walk, go, rect, toCanvas, false);
    }
  }
}

// Returns the canvases walked.
std::vector<Canvas*> WalkCanvases(std::vector<UIElement>* out, bool layout) {
  Vector2 half{Screen::width() * 0.5f, Screen::height() * 0.5f};
  std::vector<Canvas*> canvases = Canvas::RootCanvasesInDrawOrder();
  for (Canvas* canvas : canvases) {
    Walk walk{canvas, canvas->scaleFactor(), half, out, layout};
    Visit(walk, canvas->gameObject, canvas->rect(), Matrix4x4::Identity(), true);
  }
  return canvases;
}

// The rect the walk gives `t` under its parent.
Rect ParentRectOf(const Transform* t) {
  auto* parent = t->parent() ? t->parent()->gameObject->GetComponent<RectTransform>() : nullptr;
  return parent ? parent->rect() : Rect{};
}

// Lays out the marked subtrees that a walk of everything would reach (active,
// under a root canvas that is drawn), each once: one below another marked
// one is laid out with it.
void LayOutMarkedSubtrees() {
  std::vector<Transform*> marked;
  for (const Ref<Transform>& ref : layout_marks::TakeSubtrees())
    if (Transform* t = ref.Get()) marked.push_back(t);
  if (marked.empty()) return;
  const Vector2 half{Screen::width() * 0.5f, Screen::height() * 0.5f};
  for (Transform* t : marked) {
    if (!t->gameObject->activeInHierarchy()) continue;
    bool covered = false;
    Canvas* top = nullptr;
    for (Transform* a = t; a; a = a->parent()) {
      if (a != t && std::find(marked.begin(), marked.end(), a) != marked.end()) covered = true;
      if (auto* c = a->gameObject->GetComponent<Canvas>()) top = c;
    }
    if (covered || !top || !top->IsDrawnRoot()) continue;
    const Walk walk{top, top->scaleFactor(), half, nullptr, true};
    if (t == top->transform) {
      Visit(walk, t->gameObject, top->rect(), Matrix4x4::Identity(), false);
      continue;
    }
    Rect own{};
    if (auto* r = t->gameObject->GetComponent<RectTransform>()) {
      const Rect parentRect = ParentRectOf(t);
      r->SyncWithParent(parentRect);
      own = r->RectWithin(parentRect);
    }
    Visit(walk, t->gameObject, own, Matrix4x4::Identity(), false);
  }
}

// What the layout marks ask for, without the element list.
void LayOut() {
  if (layout_marks::AllMarked()) WalkCanvases(nullptr, true);
  else LayOutMarkedSubtrees();
}

struct Layout {
  std::vector<UIElement> elements;
  std::vector<UIElement> previous;  // the last list: compared, never dereferenced
  Runtime* laidOutFor = nullptr;    // whose objects the last layout pass saw
  Runtime* listedFor = nullptr;     // whose objects the list holds
  uint64_t layoutWalks = 0;
  uint64_t listWalks = 0;
};

Layout& TheLayout() {
  static Layout layout;
  return layout;
}

const ProcessReset kReset{[] {
  Layout& layout = TheLayout();
  layout.elements.clear();
  layout.previous.clear();
  layout.laidOutFor = layout.listedFor = nullptr;
  layout.layoutWalks = layout.listWalks = 0;
  layout_marks::Mark();
}};

// The part of `list` drawn on `canvas` (the list holds each canvas's
// elements together).
std::span<const UIElement> PartOf(const std::vector<UIElement>& list, const Canvas* canvas) {
  auto first = std::find_if(list.begin(), list.end(), [canvas](const UIElement& e) { return e.canvas == canvas; });
  auto last = std::find_if(first, list.end(), [canvas](const UIElement& e) { return e.canvas != canvas; });
  return {first, last};
}

// A canvas whose elements differ from the last walk's (which it may not
// have been part of) counts one change.
void CountCanvasChanges(const std::vector<Canvas*>& walked, const std::vector<UIElement>& before,
                        const std::vector<UIElement>& now) {
  for (Canvas* canvas : walked) {
    std::span<const UIElement> was = PartOf(before, canvas), is = PartOf(now, canvas);
    if (!std::equal(was.begin(), was.end(), is.begin(), is.end())) canvas->NoteElementsChanged();
  }
}

float Cross(Vector2 a, Vector2 b, Vector2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Settings kept in public fields are compared here; what was done for
// another runtime is never reused.
void NoteChanges(Layout& layout) {
  Canvas::NoteSettingChanges();
  GridLayout::NoteSettingChanges();
  if (layout.laidOutFor != Runtime::Current()) layout_marks::Mark();
  if (layout.listedFor != Runtime::Current()) layout_marks::MarkMoved();
}

}  // namespace

void UpdateLayout() {
  Layout& layout = TheLayout();
  NoteChanges(layout);
  if (!layout_marks::LayoutMarked()) return;
  LayOut();
  // The walk's own syncs and grid placements leave the layout as it is now;
  // what they moved is in the list made next.
  layout_marks::ClearLayout();
  layout.laidOutFor = Runtime::Current();
  ++layout.layoutWalks;
}

const std::vector<UIElement>& CollectElements() {
  Layout& layout = TheLayout();
  NoteChanges(layout);
  if (!layout_marks::ListMarked()) return layout.elements;
  const bool laysOut = layout_marks::LayoutMarked();
  // A whole layout goes with the list in one walk; marked subtrees first.
  const bool whole = layout_marks::AllMarked();
  if (laysOut && !whole) LayOutMarkedSubtrees();
  layout.previous.swap(layout.elements);
  layout.elements.clear();
  std::vector<Canvas*> walked = WalkCanvases(&layout.elements, whole);
  layout_marks::ClearAll();
  layout.laidOutFor = layout.listedFor = Runtime::Current();
  if (laysOut) ++layout.layoutWalks;
  ++layout.listWalks;
  CountCanvasChanges(walked, layout.previous, layout.elements);
  return layout.elements;
}

uint64_t LayoutWalkCount() { return TheLayout().layoutWalks; }
uint64_t ListWalkCount() { return TheLayout().listWalks; }

bool QuadContains(const std::array<Vector2, 4>& q, Vector2 p) {
  float area = Cross(q[0], q[1], q[2]) + Cross(q[0], q[2], q[3]);
  if (std::fabs(area) < 1e-6f) return false;
  for (size_t i = 0; i < 4; ++i) {
    float side = Cross(q[i], q[(i + 1) % 4], p);
    if (side * area < 0) return false;
  }
  return true;
}

}  // namespace engine::ui

namespace engine {
bool UIElement::catchesPointer() const { return graphic ? graphic->raycastTarget : true; }
}  // namespace engine
