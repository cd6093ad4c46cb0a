#include "game/height_marks.hpp"

#include <string>

#include "game/app_utils.hpp"
#include "game/character.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"
#include "platform/world/camera.hpp"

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
  if (laidOut_ && eye.x == laidOutFrom_.x && eye.y == laidOutFrom_.y && eye.z == laidOutFrom_.z &&
      aspect == laidOutAspect_)
    return;
  laidOut_ = true;
  laidOutFrom_ = eye;
  laidOutAspect_ = aspect;
  Layout(*camera);
}

HeightMarks::Piece& HeightMarks::PieceAt(size_t index) {
  while (pieces_.size() <= index) {
    engine::GameObject* line = engine::GameObject::Create("Line", transform);
    auto* shape = line->AddComponent<engine::Shape>();
    shape->type = engine::PrimitiveType::Box;
    auto text = [&](const char* name, engine::Color color) {
      engine::GameObject* object = engine::GameObject::Create(name, transform);
      auto* label = object->AddComponent<engine::WorldText>();
      label->alignment = engine::TextAlignment::LowerLeft;
      label->fontSize = 24;
      label->color = color;
      return label;
    };
    // The shadow first: texts are drawn in the order they were made.
    engine::WorldText* shadow = text("Shadow", shadowColor);
    engine::WorldText* label = text("Label", labelColor);
    pieces_.push_back({shape, shadow, label});
  }
  return pieces_[index];
}

void HeightMarks::Layout(const engine::Camera& camera) {
  shown_.clear();
  const engine::Vector3 eye = camera.transform->position();
  const float depth = eye.z - PLANE_Z;  // the camera looks down -z
  size_t used = 0;
  if (eye.z > camera.nearClipPlane) {
    // World units per view height: at the character's plane and at the marks'.
    const float viewAtCharacter =
        camera.ViewportToWorldPoint({0, 1, eye.z}).y - camera.ViewportToWorldPoint({0, 0, eye.z}).y;
    const float viewAtMarks = viewAtCharacter * depth / eye.z;
    const float feetPerView = viewAtCharacter * Character::UNIT_TO_FT;
    const int64_t step = StepFeet(feetPerView);
    const int64_t labelEvery = static_cast<float>(step) >= LABEL_SPACING * feetPerView ? 1 : 2;
    const float highest = camera.ViewportToWorldPoint({0, TOP, eye.z}).y;
    const float left = camera.ViewportToWorldPoint({LEFT, 0, depth}).x;
    const float right = camera.ViewportToWorldPoint({RIGHT, 0, depth}).x;
    const float thickness = LINE_THICKNESS * viewAtMarks;
    for (int64_t k = 1;; ++k) {
      const int64_t feet = k * step;
      const float height = static_cast<float>(feet) / Character::UNIT_TO_FT;
      if (height > highest) break;
      // Where the height shows at the character's plane, carried back along
      // the ray to the marks' plane.
      const float viewportY = camera.WorldToViewportPoint({0, height, 0}).y;
      const float y = camera.ViewportToWorldPoint({0, viewportY, depth}).y;
      Piece& piece = PieceAt(used++);
      const bool labelled = k % labelEvery == 0;
      engine::Shape* line = piece.line.Get();
      line->gameObject->SetActive(true);
      line->transform->SetPosition({(left + right) / 2, y, PLANE_Z});
      line->size = {right - left, thickness, 0.01f};
      line->color = labelled ? labelledLineColor : lineColor;
      Mark mark{feet, line, {}};
      const float size = LABEL_HEIGHT * viewAtMarks, offset = SHADOW_OFFSET * viewAtMarks;
      for (engine::WorldText* text : {piece.shadow.Get(), piece.label.Get()}) {
        text->gameObject->SetActive(labelled);
        if (!labelled) continue;
        const bool shadow = text == piece.shadow.Get();
        text->text = AppUtils::FormatNumber(feet) + "ft";
        text->characterSize = size;
        text->transform->SetPosition(
            {left + (shadow ? offset : 0), y + thickness / 2 + (shadow ? 0 : offset), PLANE_Z});
      }
      if (labelled) mark.label = piece.label.Get();
      shown_.push_back(mark);
    }
  }
  for (size_t i = used; i < pieces_.size(); ++i) {
    for (engine::Behaviour* part : {static_cast<engine::Behaviour*>(pieces_[i].line.Get()),
                                    static_cast<engine::Behaviour*>(pieces_[i].shadow.Get()),
                                    static_cast<engine::Behaviour*>(pieces_[i].label.Get())})
      if (part && part->gameObject->activeSelf()) part->gameObject->SetActive(false);
  }
}
