// Keeps the main camera's starting position and moves the camera to a
// multiple of it as the character grows: out from the origin in proportion
// to the body's scale, its height carrying a further factor 1.2. Made before
// the character in the game scene, so the starting position is taken before
// the character's first resize sends the camera anywhere. Main thread only.
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"

class CameraFollow : public engine::Behaviour {
 public:
  static inline engine::ProcessLocal<engine::Ref<CameraFollow>> INSTANCE{};

  static constexpr float MOVE_SECONDS = 0.3f;
  static constexpr float HEIGHT_FACTOR = 1.2f;

  void Awake() override;
  // Animates the main camera to (x s, 1.2 y s, z s) of its starting position.
  void SetScale(float scale);

  engine::Vector3 NormalPosition() const { return normalPos; }
  engine::Vector3 TargetPosition() const { return targetPos; }

 private:
  engine::Vector3 normalPos;
  engine::Vector3 targetPos;
};
