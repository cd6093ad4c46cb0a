/*
 * Checks the world-space bounds of a box collider on a child object, first under scaled and
 * rotated parents, then with the collider or its object switched off. The placements all go
 * through the same construction, so rows differ only in scale and rotation.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "param_names.hpp"
#include "platform/world/box_collider.hpp"

using namespace engine;

namespace {

using testsupport::PrintTo;

struct Placement {
  const char* what;
  Vector3 parentScale;
  Vector3 parentEuler;
  Vector3 childScale;
  Vector3 expectedCenter;
  Vector3 expectedSize;
};

class ColliderBounds : public ::testing::TestWithParam<Placement> {
 protected:
  testsupport::Harness h;
};

void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

}  // namespace

// A body one unit above its parent, its collider half a unit above that.
TEST_P(ColliderBounds, FollowTheTransformWithEveryParentsScaleAndRotation) {
  const Placement& c = GetParam();
  auto* character = GameObject::Create("Character");
  character->transform->SetLocalPosition({1, 0, 0});
  character->transform->SetLocalScale(c.parentScale);
  character->transform->SetLocalEulerAngles(c.parentEuler);
  auto* body = GameObject::Create("Body", character->transform);
  body->transform->SetLocalPosition({0, 1, 0});
  body->transform->SetLocalScale(c.childScale);
  auto* collider = body->AddComponent<BoxCollider>();
  collider->center = {0, 0.5f, 0};
  collider->size = {1, 2, 1};

  Bounds b = collider->bounds();
  ExpectNear(b.center, c.expectedCenter);
  ExpectNear(b.size(), c.expectedSize);
}

// Worked for the turned row: the collider centre 0.5 times 3 is 1.5, the body's offset makes it
// 2.5 and the parent's scale 5. The quarter turn carries (0, 5, 0) to (-5, 0, 0), and the parent's
// position adds 1, giving -4. The size 2, 12, 2 becomes 12, 2, 2 because the long side now lies
// along x.
INSTANTIATE_TEST_SUITE_P(
    Placements, ColliderBounds,
    ::testing::Values(Placement{"Unscaled", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {1, 1.5f, 0}, {1, 2, 1}},
                      Placement{"ScaledUnderAScaledParent", {2, 2, 2}, {0, 0, 0}, {1, 3, 1}, {1, 5, 0}, {2, 12, 2}},
                      Placement{"ParentTurnedAQuarterAboutZ", {2, 2, 2}, {0, 0, 90}, {1, 3, 1}, {-4, 0, 0},
                                {12, 2, 2}}),
    testsupport::CaseName());

TEST(ColliderBoundsOff, AreEmptyWhileTheColliderIsDisabledOrItsObjectInactive) {
  testsupport::Harness h;
  auto* body = GameObject::Create("Body");
  auto* collider = body->AddComponent<BoxCollider>();
  collider->SetEnabled(false);
  EXPECT_EQ(collider->bounds(), Bounds{});
  // Enabled again first, so that the inactive object alone accounts for the second empty result.
  collider->SetEnabled(true);
  body->SetActive(false);
  EXPECT_EQ(collider->bounds(), Bounds{});
}
