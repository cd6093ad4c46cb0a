/*
 * Draws horizontal lines at round heights in feet, on a plane of their own, and prints the height
 * on some of them. LateUpdate compares the main camera's position and aspect with those of the
 * last layout, and only a difference leads to Layout. Layout asks StepFeet for a spacing that
 * suits the current view, takes its objects in order from the pool behind PieceAt, records what it
 * placed in shown_ and switches off the pieces left over.
 */
#include "game/height_marks.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "game/app_utils.hpp"
#include "game/character.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/world/camera.hpp"

// Walks 1, 2, 5, 10, 20, 50 and so on, and returns the first step that is at least LINE_SPACING of
// the view height. If that share comes to 30 feet, 20 is too small and 50 is returned.
int64_t HeightMarks::StepFeet(float feetPerView) {
  int64_t decade = 1;
  for (;;) {
    for (const int64_t mantissa : {1, 2, 5}) {
      const int64_t step = mantissa * decade;
      if (static_cast<float>(step) >= LINE_SPACING * feetPerView) return step;
    }
    decade *= 10;
  }
}

void HeightMarks::LateUpdate() {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  const engine::Vector3 eye = camera->transform->position();
  const float aspect = camera->aspect();
  // laidOut_ forces the first layout, whatever the remembered position and aspect start as.
  if (laidOut_ && eye.x == laidOutFrom_.x && eye.y == laidOutFrom_.y && eye.z == laidOutFrom_.z &&
      aspect == laidOutAspect_)
    return;
  laidOut_ = true;
  laidOutFrom_ = eye;
  laidOutAspect_ = aspect;
  Layout(*camera);
}

// Grows the pool on demand up to `index`; pieces made for an earlier layout are used again.
HeightMarks::Piece& HeightMarks::PieceAt(size_t index) {
  while (pieces_.size() <= index) {
    engine::GameObject* line = engine::GameObject::Create("Line", transform);
    auto* shape = line->AddComponent<engine::Shape>();
    shape->type = engine::PrimitiveType::Box;
    shape->size = {1, 1, 0};  // the transform's scale sizes it, so the front-end keeps one mesh
    auto text = [&](const char* name, engine::Color color) {
      engine::GameObject* object = engine::GameObject::Create(name, transform);
      auto* label = object->AddComponent<engine::WorldText>();
      label->alignment = engine::TextAlignment::LowerLeft;
      label->fontSize = 24;
      label->characterSize = 1;  // the transform's scale sizes it
      label->color = color;
      return label;
    };
    // The shadow first: texts are drawn in the order they were made.
    engine::WorldText* shadow = text("Shadow", shadowColor);
    engine::WorldText* label = text("Label", labelColor);
    pieces_.push_back({shape, shadow, label, 0});
  }
  return pieces_[index];
}

void HeightMarks::Layout(const engine::Camera& camera) {
  shown_.clear();
  // The camera looks down -z without turning (CameraFollow only moves it),
  // the character's plane `near` ahead of it and the marks' `far`.
  const engine::Vector3 eye = camera.transform->position();
  const float near = eye.z, far = eye.z - PLANE_Z;
  size_t used = 0;
  // The projection below divides by `near`, so it must be positive. When the character's plane is
  // not beyond the near clip plane, `used` stays 0 and the last loop hides every piece.
  if (near > camera.nearClipPlane) {
    // Half the field of view, from degrees to radians: 60 degrees gives tan(30 degrees), about
    // 0.577.
    const float tanHalf = std::tan(camera.fieldOfView * std::numbers::pi_v<float> / 360);
    // World units per view height, at the character's plane and the marks'.
    const float viewAtCharacter = 2 * tanHalf * near, viewAtMarks = 2 * tanHalf * far;
    const float feetPerView = viewAtCharacter * Character::UNIT_TO_FT;
    const int64_t step = StepFeet(feetPerView);
    // When the lines stand too close for a label on each, only those with an even k get one: with
    // a step of 50, that is 100, 200, 300.
    const int64_t labelEvery = static_cast<float>(step) >= LABEL_SPACING * feetPerView ? 1 : 2;
    const float highest = eye.y + (TOP - 0.5f) * viewAtCharacter;
    const float halfWidth = tanHalf * camera.aspect() * far;
    // LEFT and RIGHT are shares of the view's width: 0 is the left edge, 0.5 the middle, 1 the
    // right edge.
    const float left = eye.x + (2 * LEFT - 1) * halfWidth, right = eye.x + (2 * RIGHT - 1) * halfWidth;
    const float thickness = LINE_THICKNESS * viewAtMarks;
    const float size = LABEL_HEIGHT * viewAtMarks, offset = SHADOW_OFFSET * viewAtMarks;
    for (int64_t k = 1;; ++k) {
      const int64_t feet = k * step;
      const float height = static_cast<float>(feet) / Character::UNIT_TO_FT;
      if (height > highest) break;
      // Where the height shows at the character's plane, carried back along
      // the ray from the eye to the marks' plane.
      const float y = eye.y + (height - eye.y) * far / near;
      Piece& piece = PieceAt(used++);
      const bool labelled = k % labelEvery == 0;
      engine::Shape* line = piece.line.Get();
      if (!line->gameObject->activeSelf()) line->gameObject->SetActive(true);
      line->transform->SetLocalPosition({(left + right) / 2, y, PLANE_Z});
      line->transform->SetLocalScale({right - left, thickness, 1});
      line->color = labelled ? labelledLineColor : lineColor;
      Mark mark{feet, line, {}};
      const bool newText = piece.feet != feet;
      piece.feet = feet;
      for (engine::WorldText* text : {piece.shadow.Get(), piece.label.Get()}) {
        if (text->gameObject->activeSelf() != labelled) text->gameObject->SetActive(labelled);
        if (!labelled) continue;
        const bool shadow = text == piece.shadow.Get();
        if (newText) text->text = AppUtils::FormatNumber(feet) + "ft";
        // The shadow ends up right of the label and below it by the same offset, and both start at
        // or above the line's upper edge.
        text->transform->SetLocalPosition(
            {left + (shadow ? offset : 0), y + thickness / 2 + (shadow ? 0 : offset), PLANE_Z});
        text->transform->SetLocalScale({size, size, size});
      }
      if (labelled) mark.label = piece.label.Get();
      shown_.push_back(mark);
    }
  }
  // Leftover pieces are deactivated, not destroyed, so a later layout that needs more lines can
  // switch them on again.
  for (size_t i = used; i < pieces_.size(); ++i) {
    for (engine::Behaviour* part : {static_cast<engine::Behaviour*>(pieces_[i].line.Get()),
                                    static_cast<engine::Behaviour*>(pieces_[i].shadow.Get()),
                                    static_cast<engine::Behaviour*>(pieces_[i].label.Get())})
      if (part && part->gameObject->activeSelf()) part->gameObject->SetActive(false);
  }
}
