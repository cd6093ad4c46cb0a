#include "platform/ui/ui_elements.hpp"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>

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

// A transform's local placement, compared bit for bit: the same bits give
// the same matrix and the same corners.
struct Placement {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;

  static Placement Of(const Transform* t) { return {t->localPosition(), t->localRotation(), t->localScale()}; }
  bool SameAs(const Placement& other) const {
    const auto a = std::bit_cast<std::array<uint32_t, 10>>(*this);
    const auto b = std::bit_cast<std::array<uint32_t, 10>>(other);
    uint32_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) differ |= a[i] ^ b[i];
    return differ == 0;
  }
};
static_assert(sizeof(Placement) == 10 * sizeof(float), "compared as bytes: no padding");

// What the list's walk saw at one transform, so that a later change can be
// patched in: the nodes are in walk order, a subtree's nodes together.
struct Node {
  Transform* transform = nullptr;
  Canvas* canvas = nullptr;  // the root canvas
  int parent = -1;           // -1: the root canvas's own node
  int end = 0;               // one past the subtree's last node
  int firstElement = 0;      // its own elements run up to the next node's first
  bool listed = false;       // false below a disabled nested canvas
  Rect rect;                 // its own rect
  Matrix4x4 toCanvas;        // its placement in canvas space (when listed)
  Placement seen;            // the local placement toCanvas was made from
};

// One walk per root canvas carries each parent's rect and its placement in
// canvas space down the tree, so no control looks up its ancestors.
struct Walk {
  Canvas* canvas;
  float scale;
  Vector2 halfScreen;
  std::vector<UIElement>* out;  // null: layout only
  bool layout;                  // false: the list only (the layout is as it was left)
  std::vector<Node>* nodes = nullptr;  // with `out`: the record of what was visited

  Vector2 ToScreen(Vector3 canvasPoint) const {
    return {canvasPoint.x * scale + halfScreen.x, canvasPoint.y * scale + halfScreen.y};
  }
};

std::array<Vector2, 4> CornersOf(const Walk& walk, const Rect& r, const Matrix4x4& toCanvas) {
  std::array<Vector2, 4> corners{};
  const Vector3 local[4] = {{r.x, r.y, 0}, {r.x, r.y + r.height, 0}, {r.x + r.width, r.y + r.height, 0},
                            {r.x + r.width, r.y, 0}};
  for (size_t i = 0; i < 4; ++i) corners[i] = walk.ToScreen(toCanvas.MultiplyPoint3x4(local[i]));
  return corners;
}

void Emit(const Walk& walk, GameObject* object, const Rect& r, const Matrix4x4& toCanvas) {
  const std::array<Vector2, 4> corners = CornersOf(walk, r, toCanvas);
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

void VisitChild(const Walk& walk, GameObject* go, const Rect& parentRect, const Matrix4x4& parentToCanvas,
                bool parentListed, int parentNode);

// `listed`: false below a disabled nested canvas, whose controls are laid
// out but neither drawn nor hit. `parentNode`: the parent's place in the
// walk's record.
void Visit(const Walk& walk, GameObject* object, const Rect& ownRect, const Matrix4x4& toCanvas, bool listed,
           int parentNode) {
  auto* grid = object->GetComponent<GridLayout>();
  object->transform->SetInLayout(grid != nullptr);
  if (walk.layout && grid && grid->IsActiveAndEnabled()) grid->ApplyIfChanged();
  listed = listed && walk.out;
  int self = -1;
  if (walk.nodes) {
    self = static_cast<int>(walk.nodes->size());
    walk.nodes->push_back({object->transform, walk.canvas, parentNode, 0, static_cast<int>(walk.out->size()), listed,
                           ownRect, toCanvas, Placement::Of(object->transform)});
  }
  if (listed && object->GetComponent<RectTransform>()) Emit(walk, object, ownRect, toCanvas);
  for (Transform* child : object->transform->children())
    VisitChild(walk, child->gameObject, ownRect, toCanvas, listed, self);
  if (walk.nodes) (*walk.nodes)[static_cast<size_t>(self)].end = static_cast<int>(walk.nodes->size());
}

void VisitChild(const Walk& walk, GameObject* go, const Rect& parentRect, const Matrix4x4& parentToCanvas,
                bool parentListed, int parentNode) {
  if (!go->activeInHierarchy()) return;
  bool childListed = parentListed;
  if (auto* nested = go->GetComponent<Canvas>(); nested && !nested->IsEnabled()) childListed = false;
  Rect rect{};
  if (auto* r = go->GetComponent<RectTransform>()) {
    r->SyncWithParent(parentRect);
    rect = r->RectWithin(parentRect);
  }
  // Placement in canvas space matters only to the element list.
  if (childListed) {
    const Transform* t = go->transform;
    Matrix4x4 local = Matrix4x4::TRS(t->localPosition(), t->localRotation(), t->localScale());
    Visit(walk, go, rect, parentToCanvas * local, true, parentNode);
  } else {
    Visit(walk, go, rect, parentToCanvas, false, parentNode);
  }
}

Vector2 HalfScreen() { return {Screen::width() * 0.5f, Screen::height() * 0.5f}; }

Walk WalkOf(Canvas* canvas, std::vector<UIElement>* out, bool layout, std::vector<Node>* nodes) {
  return {canvas, canvas->scaleFactor(), HalfScreen(), out, layout, nodes};
}

void VisitCanvas(const Walk& walk) {
  Visit(walk, walk.canvas->gameObject, walk.canvas->rect(), Matrix4x4::Identity(), true, -1);
}

// Returns the canvases walked.
std::vector<Canvas*> WalkCanvases(std::vector<UIElement>* out, bool layout, std::vector<Node>* nodes = nullptr) {
  std::vector<Canvas*> canvases = Canvas::RootCanvasesInDrawOrder();
  for (Canvas* canvas : canvases) VisitCanvas(WalkOf(canvas, out, layout, nodes));
  return canvases;
}

// The rect the walk gives `t` under its parent.
Rect ParentRectOf(const Transform* t) {
  auto* parent = t->parent() ? t->parent()->gameObject->GetComponent<RectTransform>() : nullptr;
  return parent ? parent->rect() : Rect{};
}

// A subtree walked again: its old nodes and elements, and what the walk
// left in the layout's spare vectors.
struct Piece {
  int first, end;        // old nodes
  int elementsFirst, elementsEnd;
  size_t nodesFrom, nodesTo, elementsFrom, elementsTo;  // in the spare vectors
};

struct Layout {
  std::vector<UIElement> elements;
  std::vector<UIElement> previous;  // the last list: compared, never dereferenced
  // What the walk that made `elements` saw (patched with it), and the root
  // canvases it walked in their order.
  std::vector<Node> nodes;
  std::vector<const Transform*> transforms;  // the nodes', for finding them
  std::vector<Canvas*> canvases;
  // What the walks of a patch leave, before it goes in.
  std::vector<Node> spareNodes;
  std::vector<UIElement> spareElements;
  Runtime* laidOutFor = nullptr;  // whose objects the last layout pass saw
  Runtime* listedFor = nullptr;   // whose objects the list holds
  uint64_t layoutWalks = 0;
  uint64_t listWalks = 0;
  uint64_t wholeListWalks = 0;
  // Kept between passes for their room.
  std::vector<Ref<Transform>> marks;
  std::vector<Transform*> marked;
  std::vector<int> anchors;
  std::vector<Piece> pieces;
};

Layout& TheLayout() {
  static Layout layout;
  return layout;
}

const ProcessReset kReset{[] {
  Layout& layout = TheLayout();
  layout.elements.clear();
  layout.previous.clear();
  layout.nodes.clear();
  layout.transforms.clear();
  layout.canvases.clear();
  layout.laidOutFor = layout.listedFor = nullptr;
  layout.layoutWalks = layout.listWalks = layout.wholeListWalks = 0;
  layout_marks::Mark();
}};

// Lays out the marked subtrees that a walk of everything would reach (active,
// under a root canvas that is drawn), each once: one below another marked
// one is laid out with it.
void LayOutMarkedSubtrees(Layout& layout) {
  layout_marks::TakeSubtrees(layout.marks);
  std::vector<Transform*>& marked = layout.marked;
  marked.clear();
  for (const Ref<Transform>& ref : layout.marks)
    if (Transform* t = ref.Get()) marked.push_back(t);
  if (marked.empty()) return;
  for (Transform* t : marked) {
    if (!t->gameObject->activeInHierarchy()) continue;
    bool covered = false;
    Canvas* top = nullptr;
    for (Transform* a = t; a; a = a->parent()) {
      if (a != t && std::find(marked.begin(), marked.end(), a) != marked.end()) covered = true;
      if (auto* c = a->gameObject->GetComponent<Canvas>()) top = c;
    }
    if (covered || !top || !top->IsDrawnRoot()) continue;
    const Walk walk{top, 0, {}, nullptr, true};  // lays out only: places nothing on the screen
    if (t == top->transform) {
      Visit(walk, t->gameObject, top->rect(), Matrix4x4::Identity(), false, -1);
      continue;
    }
    Rect own{};
    if (auto* r = t->gameObject->GetComponent<RectTransform>()) {
      const Rect parentRect = ParentRectOf(t);
      r->SyncWithParent(parentRect);
      own = r->RectWithin(parentRect);
    }
    Visit(walk, t->gameObject, own, Matrix4x4::Identity(), false, -1);
  }
}

// What the layout marks ask for, without the element list.
void LayOut(Layout& layout) {
  if (layout_marks::AllMarked()) WalkCanvases(nullptr, true);
  else LayOutMarkedSubtrees(layout);
}

int NodeOf(const std::vector<const Transform*>& transforms, const Transform* t) {
  auto it = std::find(transforms.begin(), transforms.end(), t);
  return it == transforms.end() ? -1 : static_cast<int>(it - transforms.begin());
}

// The nodes whose subtrees the list's subtree marks ask to walk again: the
// parent of each marked transform (so a control that appeared, went or
// changed places among its siblings is walked with them), in walk order,
// none inside another. False when only a walk of everything will do: a
// marked transform was freed, holds a canvas or left the parent it was
// listed under.
bool FindWalksAgain(Layout& layout) {
  layout_marks::TakeListSubtrees(layout.marks);
  std::vector<int>& anchors = layout.anchors;
  anchors.clear();
  const std::vector<Node>& nodes = layout.nodes;
  const Transform* lastParent = nullptr;  // marks often share one (a pool of effects)
  int lastParentAt = -1;
  for (const Ref<Transform>& ref : layout.marks) {
    Transform* t = ref.Get();
    if (!t || t->gameObject->GetComponent<Canvas>()) return false;
    Transform* parent = t->parent();
    if (const int at = NodeOf(layout.transforms, t); at >= 0) {
      const int p = nodes[static_cast<size_t>(at)].parent;
      if (p < 0 || nodes[static_cast<size_t>(p)].transform != parent) return false;
      anchors.push_back(p);
    } else if (parent) {
      // Not listed before: it shows now only if its parent was walked.
      if (parent != lastParent) {
        lastParent = parent;
        lastParentAt = NodeOf(layout.transforms, parent);
      }
      if (lastParentAt >= 0) anchors.push_back(lastParentAt);
    }
  }
  std::sort(anchors.begin(), anchors.end());
  int coveredUntil = 0;
  std::erase_if(anchors, [&](int a) {
    if (a < coveredUntil) return true;
    coveredUntil = nodes[static_cast<size_t>(a)].end;
    return false;
  });
  return true;
}

// Puts `piece` in the place of its old nodes and elements. The pieces go in
// from the last, so the indices of those before it hold.
void Splice(Layout& layout, const Piece& piece) {
  std::vector<Node>& nodes = layout.nodes;
  std::vector<UIElement>& elements = layout.elements;
  const int nodesShift = static_cast<int>(piece.nodesTo - piece.nodesFrom) - (piece.end - piece.first);
  const int elementsShift =
      static_cast<int>(piece.elementsTo - piece.elementsFrom) - (piece.elementsEnd - piece.elementsFirst);
  // The old first node's parent and those above it (before the piece, so
  // their places hold).
  for (int a = nodes[static_cast<size_t>(piece.first)].parent; a >= 0; a = nodes[static_cast<size_t>(a)].parent)
    nodes[static_cast<size_t>(a)].end += nodesShift;
  for (size_t i = static_cast<size_t>(piece.end); i < nodes.size(); ++i) {
    Node& after = nodes[i];
    after.end += nodesShift;
    after.firstElement += elementsShift;
    if (after.parent >= piece.end) after.parent += nodesShift;
  }
  // The walk numbered its nodes and elements from the start of the spare
  // vectors, but for the first node's parent.
  const int nodesFrom = static_cast<int>(piece.nodesFrom), elementsFrom = static_cast<int>(piece.elementsFrom);
  for (size_t k = piece.nodesFrom; k < piece.nodesTo; ++k) {
    Node& n = layout.spareNodes[k];
    if (k > piece.nodesFrom) n.parent += piece.first - nodesFrom;
    n.end += piece.first - nodesFrom;
    n.firstElement += piece.elementsFirst - elementsFrom;
  }
  // The tail moves once, by the difference.
  auto replace = [](auto& into, int first, int end, const auto& from, size_t fromFirst, size_t fromEnd) {
    const auto oldCount = static_cast<std::ptrdiff_t>(end - first);
    const auto newCount = static_cast<std::ptrdiff_t>(fromEnd - fromFirst);
    if (newCount > oldCount)
      into.insert(into.begin() + end, static_cast<size_t>(newCount - oldCount), typename std::decay_t<decltype(into)>::value_type{});
    else
      into.erase(into.begin() + first + newCount, into.begin() + end);
    std::copy(from.begin() + static_cast<std::ptrdiff_t>(fromFirst), from.begin() + static_cast<std::ptrdiff_t>(fromEnd),
              into.begin() + first);
  };
  replace(nodes, piece.first, piece.end, layout.spareNodes, piece.nodesFrom, piece.nodesTo);
  replace(elements, piece.elementsFirst, piece.elementsEnd, layout.spareElements, piece.elementsFrom,
          piece.elementsTo);
}

// Makes the list again from the last one without walking everything: the
// subtrees found by FindWalksAgain are walked again, and every other node
// keeps its elements, with new corners where its placement, or an
// ancestor's, changed. The drawn root canvases must be the same. False
// (nothing changed) when only a walk of everything will do.
bool PatchList(Layout& layout) {
  if (layout.nodes.empty() || !Canvas::DrawOrderIs(layout.canvases) || !FindWalksAgain(layout)) return false;
  layout.previous = layout.elements;
  std::vector<Node>& nodes = layout.nodes;
  std::vector<UIElement>& elements = layout.elements;
  layout.spareNodes.clear();
  layout.spareElements.clear();
  std::vector<Piece>& pieces = layout.pieces;
  pieces.clear();
  const std::vector<int>& anchors = layout.anchors;
  size_t nextAnchor = 0;
  int movedUntil = 0;  // the nodes before this index are below a moved one
  Walk walk{};
  const int count = static_cast<int>(nodes.size());
  auto elementsAt = [&](int i) {
    return i < count ? nodes[static_cast<size_t>(i)].firstElement : static_cast<int>(elements.size());
  };
  for (int i = 0; i < count;) {
    Node& node = nodes[static_cast<size_t>(i)];
    if (node.parent < 0) walk = WalkOf(node.canvas, &layout.spareElements, false, &layout.spareNodes);
    if (nextAnchor < anchors.size() && anchors[nextAnchor] == i) {
      ++nextAnchor;
      Piece piece{i, node.end, node.firstElement, elementsAt(node.end),
                  layout.spareNodes.size(), 0, layout.spareElements.size(), 0};
      if (node.parent < 0) {
        VisitCanvas(walk);
      } else {
        const Node& parent = nodes[static_cast<size_t>(node.parent)];
        VisitChild(walk, node.transform->gameObject, parent.rect, parent.toCanvas, parent.listed, node.parent);
      }
      piece.nodesTo = layout.spareNodes.size();
      piece.elementsTo = layout.spareElements.size();
      pieces.push_back(piece);
      i = node.end;
      continue;
    }
    if (node.parent >= 0 && node.listed) {
      const Placement now = Placement::Of(node.transform);
      bool moved = i < movedUntil;
      if (!now.SameAs(node.seen)) {
        moved = true;
        movedUntil = std::max(movedUntil, node.end);
      }
      if (moved) {
        node.seen = now;
        node.toCanvas = nodes[static_cast<size_t>(node.parent)].toCanvas *
                        Matrix4x4::TRS(now.position, now.rotation, now.scale);
        const std::array<Vector2, 4> corners = CornersOf(walk, node.rect, node.toCanvas);
        for (int e = node.firstElement, last = elementsAt(i + 1); e < last; ++e)
          elements[static_cast<size_t>(e)].screenCorners = corners;
      }
    }
    ++i;
  }
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) Splice(layout, *it);
  return true;
}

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
  if (layout.listedFor != Runtime::Current()) layout_marks::MarkWholeList();
}

}  // namespace

void UpdateLayout() {
  Layout& layout = TheLayout();
  NoteChanges(layout);
  if (!layout_marks::LayoutMarked()) return;
  LayOut(layout);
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
  if (laysOut && !whole) LayOutMarkedSubtrees(layout);
  if (whole || layout_marks::WholeListMarked() || !PatchList(layout)) {
    layout.previous.swap(layout.elements);
    layout.elements.clear();
    layout.nodes.clear();
    layout.canvases = WalkCanvases(&layout.elements, whole, &layout.nodes);
    ++layout.wholeListWalks;
  }
  layout.transforms.clear();
  for (const Node& node : layout.nodes) layout.transforms.push_back(node.transform);
  layout_marks::ClearAll();
  layout.laidOutFor = layout.listedFor = Runtime::Current();
  if (laysOut) ++layout.layoutWalks;
  ++layout.listWalks;
  CountCanvasChanges(layout.canvases, layout.previous, layout.elements);
  return layout.elements;
}

uint64_t LayoutWalkCount() { return TheLayout().layoutWalks; }
uint64_t ListWalkCount() { return TheLayout().listWalks; }
uint64_t WholeListWalkCount() { return TheLayout().wholeListWalks; }

std::vector<UIElement> WalkEverything() {
  std::vector<UIElement> out;
  WalkCanvases(&out, false);
  return out;
}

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
