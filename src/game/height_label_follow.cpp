/*
 * Fits its own object to the size of the character's body, and does nothing while the character or
 * its body is absent.
 */
#include "game/height_label_follow.hpp"

#include "game/character.hpp"
#include "game/game_controller.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/transform.hpp"

void HeightLabelFollow::LateUpdate() {
  const Character* character = Character::INSTANCE.Get();
  const engine::GameObject* body = character ? character->body.Get() : nullptr;
  if (!body) return;
  const engine::Vector3 scale = body->transform->localScale();
  if (scale.x == placedFor_.x && scale.y == placedFor_.y && scale.z == placedFor_.z) return;
  placedFor_ = scale;
  engine::Vector3 at = transform->localPosition();
  // Only y changes, so the label keeps its own x and z.
  at.y = character->GetHeight() + GameController::HEIGHT_LABEL_OFFSET * scale.y;
  transform->SetLocalPosition(at);
  transform->SetLocalScale(scale);
}
