/*
 * Checks a perspective camera's conversions between world, viewport and screen points, and the
 * choice of the main camera. The fixture places one camera ten units from the origin, and the
 * tests compare its answers with values worked out by trigonometry. Later tests turn the camera,
 * resize the screen or add a second camera.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/core/screen.hpp"
#include "platform/world/camera.hpp"

using namespace engine;

namespace {

using testsupport::PrintTo;

void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* go = GameObject::Create("Main Camera");
    go->transform->SetLocalPosition({0, 0, 10});
    camera = go->AddComponent<Camera>();
  }
  testsupport::Harness h;
  Camera* camera = nullptr;
  // Half of the field of view is 30 degrees, so this comes to about 5.77 world units.
  const float halfHeight = 10 * std::tan(30.f * 3.14159265f / 180.f);  // at 10 units, fov 60
};

struct KnownPoint {
  const char* what;
  Vector3 world;
  Vector3 viewport;
};

class CameraConversions : public CameraTest, public ::testing::WithParamInterface<KnownPoint> {};

}  // namespace

// The z of a viewport or screen point is the distance ahead in world units and is not scaled by
// the resolution. For the point at z = -10 that distance is 20, half the visible height there is
// about 11.55, and so y = 1 lands 0.5 / 11.55, or about 0.043, above the centre.
TEST_P(CameraConversions, MapKnownPointsToTheViewportAndScreen) {
  const KnownPoint& c = GetParam();
  ExpectNear(camera->WorldToViewportPoint(c.world), c.viewport);
  // The tolerance is wider here because scaling to 720 by 1280 pixels magnifies rounding errors.
  ExpectNear(camera->WorldToScreenPoint(c.world), {c.viewport.x * 720, c.viewport.y * 1280, c.viewport.z}, 2e-2f);
  ExpectNear(camera->ViewportToWorldPoint(c.viewport), c.world, 1e-3f);
}

// The camera stands at (0, 0, 10) looking down -z; a point 10 units ahead at
// the top edge is tan(30 degrees) * 10 above the axis, and the right edge
// that times the 720/1280 aspect to the side.
INSTANTIATE_TEST_SUITE_P(
    Points, CameraConversions,
    ::testing::Values(
        KnownPoint{"CentreOfView", {0, 0, 0}, {0.5f, 0.5f, 10}},
        KnownPoint{"TopEdge", {0, 10 * std::tan(30.f * 3.14159265f / 180.f), 0}, {0.5f, 1, 10}},
        KnownPoint{"LowerRightCorner",
                   {10 * std::tan(30.f * 3.14159265f / 180.f) * 0.5625f, -10 * std::tan(30.f * 3.14159265f / 180.f), 0},
                   {1, 0, 10}},
        KnownPoint{"FartherAwayNearerTheCentre", {1, 1, -10}, {0.5f + 0.5f / (20 * 0.5625f * 0.57735027f),
                                                               0.5f + 0.5f / (20 * 0.57735027f), 20}}),
    testsupport::CaseName());

TEST_F(CameraTest, ATurnedCameraStillSeesWhatIsAheadOfItAtTheCentre) {
  camera->transform->SetLocalPosition({0, 5, -10});
  camera->transform->SetLocalEulerAngles({0, 180, 0});  // now looking down +z
  ExpectNear(camera->WorldToViewportPoint({0, 5, 0}), {0.5f, 0.5f, 10});
  Ray ray = camera->ScreenPointToRay({360, 640});
  ExpectNear(ray.direction, {0, 0, 1});
}

TEST_F(CameraTest, ScreenPointsFollowTheScreenSize) {
  Screen::SetResolution(1080, 1920);
  ExpectNear(camera->WorldToScreenPoint({0, 0, 0}), {540, 960, 10}, 1e-2f);
  // 1080 by 1920 keeps the 0.5625 aspect, so the far corner of the screen still maps to halfHeight
  // and 0.5625 times it.
  ExpectNear(camera->ScreenToWorldPoint({1080, 1920, 10}), {halfHeight * 0.5625f, halfHeight, 0}, 1e-3f);
}

TEST_F(CameraTest, MainIsTheFirstEnabledActiveCameraMarkedMain) {
  EXPECT_EQ(Camera::main(), camera);
  auto* second = GameObject::Create("Second")->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), camera);
  camera->gameObject->SetActive(false);
  // The second camera takes over without being marked here, so isMain starts out true.
  EXPECT_EQ(Camera::main(), second);
  second->isMain = false;
  // The first camera is still inactive at this point, so no candidate remains and the result is
  // null.
  EXPECT_EQ(Camera::main(), nullptr);
  camera->gameObject->SetActive(true);
  EXPECT_EQ(Camera::main(), camera);
}
