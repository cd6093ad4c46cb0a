// A screen canvas: the root of a tree of screen controls, drawn over the
// world. It is laid out at a reference resolution of 720x1280 canvas units
// (portrait) and scaled to the screen; its own rect covers the whole screen.
//
// Canvas space is the canvas object's local space: origin at the centre of
// the screen, x right, y up, in canvas units. The canvas object is normally a
// root with an identity transform, so the world position of a control is its
// position in canvas space.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/ui/rect_transform.hpp"

namespace engine {

class Canvas : public Behaviour {
 public:
  static constexpr uint32_t kComponentKind = ui_kind::kCanvas;
  using ComponentKindOf = Canvas;
  static constexpr Vector2 kReferenceResolution{720, 1280};

  Canvas();

  Vector2 referenceResolution = kReferenceResolution;
  // 0 follows the screen's width, 1 its height, between them a logarithmic
  // blend (so a screen taller than 9:16 gets a canvas a little taller and
  // a little narrower than the reference).
  float matchWidthOrHeight = 0.5f;
  // Canvases are drawn, and hit, in this order (higher on top); equal
  // orders go by hierarchy order.
  int sortingOrder = 0;

  // Screen pixels per canvas unit.
  float scaleFactor() const;
  // The canvas's extent in canvas units (the screen divided by the scale).
  Vector2 size() const;
  // Centred on the canvas's origin.
  Rect rect() const;

  // A canvas below another canvas is drawn as part of it.
  bool isRootCanvas() const;

  Vector3 WorldToCanvas(Vector3 world) const;
  Vector3 CanvasToWorld(Vector3 canvasPoint) const;
  Vector2 CanvasToScreen(Vector3 canvasPoint) const;
  Vector3 ScreenToCanvas(Vector2 screenPoint) const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // The enabled root canvases of the loaded scenes, bottom to top. Canvases
  // list themselves while enabled and active, so no object is scanned.
  static std::vector<Canvas*> RootCanvasesInDrawOrder();
  // Whether this canvas is one of those (without sorting them all).
  bool IsDrawnRoot() const;
  // Whether RootCanvasesInDrawOrder() would give `roots` (sorting them only
  // when there are two or more).
  static bool DrawOrderIs(const std::vector<Canvas*>& roots);

  // How many layout walks changed this canvas's part of the element list
  // (which controls, their graphics, corners and order): a drawing of the
  // canvas made at one count holds for as long as the count stays, as far
  // as the list goes (colours, pictures and texts are not in it).
  uint64_t elementsChangeCount() const { return elementsChanges_; }

  // Marks the layout when an enabled canvas's settings (the public fields
  // above) differ from what the previous call saw. The layout pass calls it.
  static void NoteSettingChanges();
  void NoteElementsChanged() { ++elementsChanges_; }

 private:
  struct Settings {
    Vector2 referenceResolution;
    float matchWidthOrHeight;
    int sortingOrder;
    bool operator==(const Settings&) const = default;
  };
  Settings CurrentSettings() const { return {referenceResolution, matchWidthOrHeight, sortingOrder}; }

  Settings seen_{};
  uint64_t elementsChanges_ = 0;
};

}  // namespace engine
