/*
 * Keeps the enabled cameras in a shared list and converts points between world, viewport and
 * screen space. OnEnable and OnDisable maintain the list that main() searches. Going to the
 * viewport uses the view and projection matrices; coming back works directly from the field of
 * view and the depth in z, and rays are built on that way back.
 */
#include "platform/world/camera.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/game_object.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/screen.hpp"
#include "platform/core/transform.hpp"

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;

std::vector<Ref<Camera>>& Enabled() {
  static ProcessLocal<std::vector<Ref<Camera>>> cameras{};
  return cameras;
}

Vector3 Normalized(Vector3 v) {
  float m = v.Magnitude();
  // A zero vector has no direction, so it gives -z instead of a divide by zero.
  return m > 0 ? v / m : Vector3{0, 0, -1};
}
}  // namespace

Camera* Camera::main() {
  auto& cameras = Enabled();
  // Cameras that no longer exist are dropped first, because the loop below uses each reference
  // without a null check.
  cameras.erase(std::remove_if(cameras.begin(), cameras.end(), [](const Ref<Camera>& c) { return !c; }),
                cameras.end());
  for (const Ref<Camera>& ref : cameras)
    if (Camera* c = ref.Get(); c->isMain && c->IsActiveAndEnabled() && !c->IsDestroyMarked()) return c;
  return nullptr;
}

void Camera::OnEnable() { Enabled().emplace_back(this); }

void Camera::OnDisable() {
  auto& cameras = Enabled();
  Ref<Camera> self(this);
  cameras.erase(std::remove(cameras.begin(), cameras.end(), self), cameras.end());
}

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Matrix4x4 Camera::worldToCameraMatrix() const {
  // Position and rotation only: a scaled camera object does not zoom.
  return Matrix4x4::TRS(transform->position(), transform->rotation(), Vector3::One()).Inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
  return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
  Vector4 clip = projectionMatrix().Multiply({view.x, view.y, view.z, 1});
  float w = clip.w;
  // Keeps the sign of w while holding it away from zero for the divides below.
  if (std::fabs(w) < 1e-7f) w = w < 0 ? -1e-7f : 1e-7f;  // a point in the camera's own plane
  // x / w and y / w run from -1 to 1 across the screen and are mapped to 0 to 1. The camera looks
  // down -z, so negating view.z makes depth positive in front and negative behind.
  return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -view.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
  return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()), v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
  return {s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
  // Half the visible height at distance 1: a 60 degree view gives about 0.577, so the top edge at
  // depth 10 lies about 5.77 above the centre.
  float halfHeight = std::tan(fieldOfView * kDegToRad * 0.5f);
  Vector3 view{(2 * v.x - 1) * halfHeight * aspect() * v.z, (2 * v.y - 1) * halfHeight * v.z, -v.z};
  // The same unscaled matrix that worldToCameraMatrix inverts; the two must stay alike for the
  // conversions to undo each other.
  return Matrix4x4::TRS(transform->position(), transform->rotation(), Vector3::One()).MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector2 viewport) const {
  Vector3 origin = transform->position();
  // Depth 1 is just a point to aim through; the direction is normalised afterwards.
  Vector3 through = ViewportToWorldPoint({viewport.x, viewport.y, 1});
  return {origin, Normalized(through - origin)};
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  Vector3 v = ScreenToViewportPoint({screen.x, screen.y, 0});
  return ViewportPointToRay({v.x, v.y});
}

}  // namespace engine
