// A perspective camera. Conventions: the world is right-handed with y up; a
// camera looks down its own local -z axis with +y up, so a camera at
// (0, 2, 10) with no rotation looks toward the origin. Viewport points run
// from (0, 0) at the lower-left of the screen to (1, 1) at the upper-right;
// their z is the distance in front of the camera in world units. Screen
// points are viewport points times the screen size in pixels (engine::Screen).
#pragma once

#include "platform/core/behaviour.hpp"
#include "platform/core/math.hpp"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Behaviour {
 public:
  // The first enabled camera, active in the hierarchy and marked main, in
  // the order they were enabled; null if none.
  static Camera* main();

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  bool isMain = true;
  Color backgroundColor = Color::Hex(0x314d79);

  // Screen width over height.
  float aspect() const;
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 projectionMatrix() const;

  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  // The world point `viewport.z` in front of the camera under the viewport point.
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  // From the camera's position through the point.
  Ray ViewportPointToRay(Vector2 viewport) const;
  Ray ScreenPointToRay(Vector2 screen) const;

  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace engine
