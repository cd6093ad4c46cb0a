// Height marks in feet behind the character (which stands at the origin,
// as this object does; the marks are laid out in its space):
// a line every step of height, labelled on every line or every other one,
// each drawn where the same height in the character's plane (z = 0) shows on
// the main camera's screen, so the head is read against them exactly. The
// lines stand on a plane far behind (PLANE_Z), so that the scenery in front
// hides them; their length and thickness, and the labels' size, follow the
// camera's distance, so they keep their size on screen while the camera
// backs away from a growing character and the real heights they stand for
// close up. The step grows with the view (1, 2, 5, 10, 20, 50... feet) so
// that the lines stay apart. A label is two world texts, a dark one a little
// below and to the right of a light one, so that it reads over the sky and
// over the scenery alike.
//
// Laid out again in the late update of a frame in which the camera moved or
// the screen changed shape (after the frame's tweens), else left alone; the
// pieces are made once and reused, sized by their transforms' scale. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/world/shape.hpp"
#include "platform/world/world_text.hpp"

namespace engine {
class Camera;
}

class HeightMarks : public engine::Behaviour {
 public:
  static constexpr float PLANE_Z = -25;
  // In viewport fractions: the lines run from LEFT (where their labels
  // begin) to RIGHT and go up to TOP; lines keep LINE_SPACING apart and
  // labelled ones LABEL_SPACING; a line is LINE_THICKNESS thick and a label
  // LABEL_HEIGHT high (its line's height: the letters are smaller).
  static constexpr float LEFT = 0.24f, RIGHT = 0.665f, TOP = 0.85f;
  static constexpr float LINE_SPACING = 0.022f, LABEL_SPACING = 0.03f;
  static constexpr float LINE_THICKNESS = 0.0016f, LABEL_HEIGHT = 0.02f, SHADOW_OFFSET = 0.0016f;

  // Lit square on, a face shows at about 0.7 of its colour.
  engine::Color lineColor = engine::Color::Hex(0x5A6E96);
  engine::Color labelledLineColor = engine::Color::Hex(0x8FA4CC);
  engine::Color labelColor = engine::Color::Hex(0xE4ECF8);
  engine::Color shadowColor = engine::Color::Hex(0x0E1522);

  void LateUpdate() override;

  // The step between lines for a view `feetPerView` feet high at the
  // character's plane: the smallest of 1, 2, 5, 10, 20, 50... whose lines
  // are LINE_SPACING of the view apart.
  static int64_t StepFeet(float feetPerView);

  struct Mark {
    int64_t feet;
    engine::Ref<engine::Shape> line;
    engine::Ref<engine::WorldText> label;  // null on a line without one
  };
  // Lowest first, as the last layout left them.
  const std::vector<Mark>& Shown() const { return shown_; }

 private:
  struct Piece {
    engine::Ref<engine::Shape> line;
    engine::Ref<engine::WorldText> shadow, label;
    int64_t feet;  // what its texts say
  };

  void Layout(const engine::Camera& camera);
  Piece& PieceAt(size_t index);

  std::vector<Piece> pieces_;
  std::vector<Mark> shown_;
  bool laidOut_ = false;
  engine::Vector3 laidOutFrom_;
  float laidOutAspect_ = 0;
};
