/*
 * Records the camera's local position once in Awake, then tweens the camera to scaled copies of
 * that position.
 */
#include "game/camera_follow.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/tween.hpp"
#include "platform/world/camera.hpp"

void CameraFollow::Awake() {
  INSTANCE = this;
  if (engine::Camera* camera = engine::Camera::main()) normalPos = camera->transform->localPosition();
  else engine::Log::Error("CameraFollow: the scene has no main camera to follow with");
}

void CameraFollow::SetScale(float scale) {
  // Scaling from normalPos keeps repeated resizes from compounding: (0, 5, -10) at scale 2 gives
  // (0, 12, -20).
  targetPos = {normalPos.x * scale, normalPos.y * scale * HEIGHT_FACTOR, normalPos.z * scale};
  if (engine::Camera* camera = engine::Camera::main()) engine::Tweens::Move(camera->transform, targetPos, MOVE_SECONDS);
}
