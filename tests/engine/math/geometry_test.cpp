/*
 * Pins down the edge rules and distances of the engine's rectangles, rays, boxes, planes and view
 * frustum. Most rules are given as tables of cases, each run against one fixed shape, so a new
 * edge case usually needs just another row. The rules differ between types: a Rect leaves out its
 * max edges and does not overlap a neighbour it merely touches, while Bounds include their faces
 * and count touching as intersecting. The frustum tests build planes from a projection and a view
 * matrix and then test boxes against them.
 */
#include <gtest/gtest.h>

#include "engine/math/bounds.h"
#include "engine/math/plane.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "math_expect.h"

namespace {

using namespace Engine;
using MathTest::Near;

struct RectPointCase {
  Vector2 point;
  bool inside;
};

class RectContainsTest : public ::testing::TestWithParam<RectPointCase> {};

// The rect spans x 1 to 5 and y 2 to 5. The corner (1, 2) is inside, but (5, 3) and (3, 5) lie on
// max edges and are outside, so adjoining rects never share a point.
TEST_P(RectContainsTest, MinEdgesInMaxEdgesOut) {
  Rect rect(1, 2, 4, 3);
  EXPECT_EQ(rect.Contains(GetParam().point), GetParam().inside);
}

INSTANTIATE_TEST_SUITE_P(Cases, RectContainsTest,
                         ::testing::Values(RectPointCase{{3, 3}, true}, RectPointCase{{1, 2}, true},
                                           RectPointCase{{5, 3}, false},
                                           RectPointCase{{3, 5}, false},
                                           RectPointCase{{0.99f, 3}, false},
                                           RectPointCase{{4.99f, 4.99f}, true}));

struct OverlapCase {
  Rect other;
  bool overlaps;
};

class RectOverlapsTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(RectOverlapsTest, InteriorsMustIntersect) {
  Rect rect(0, 0, 10, 10);
  EXPECT_EQ(rect.Overlaps(GetParam().other), GetParam().overlaps);
  // The test is repeated with the roles swapped, since overlap must not depend on which rect is
  // asked.
  EXPECT_EQ(GetParam().other.Overlaps(rect), GetParam().overlaps);
}

// The third rect starts at x = 10, where the tested one ends, and a shared edge is no overlap. The
// last one reaches in only through the strip from y = 9 to 10.
INSTANTIATE_TEST_SUITE_P(Cases, RectOverlapsTest,
                         ::testing::Values(OverlapCase{{5, 5, 10, 10}, true},
                                           OverlapCase{{2, 2, 1, 1}, true},
                                           OverlapCase{{10, 0, 5, 5}, false},
                                           OverlapCase{{-5, -5, 4, 20}, false},
                                           OverlapCase{{-5, 9, 20, 20}, true}));

TEST(RectTest, MinMaxAndCenter) {
  // The arguments are min x, min y, max x, max y, so the width is 3 - (-1) = 4 and the height 8 -
  // 2 = 6.
  Rect r = Rect::MinMaxRect(-1, 2, 3, 8);
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.height, 6);
  EXPECT_TRUE(Near(r.Center(), {1, 5}));
  EXPECT_EQ(r.XMin(), -1);
  EXPECT_EQ(r.YMax(), 8);

  // A negative size extends towards lower values: x runs from 5 - 2 = 3 to 5 and y starts at 5 - 4
  // = 1. XMin and YMin must still return the smaller end.
  Rect inverted(5, 5, -2, -4);
  EXPECT_EQ(inverted.XMin(), 3);
  EXPECT_EQ(inverted.XMax(), 5);
  EXPECT_EQ(inverted.YMin(), 1);
  // x gives (1 + 1) / 4 and y gives (5 - 2) / 6, both 0.5; the next line goes the other way.
  EXPECT_TRUE(Near(r.PointToNormalized({1, 5}), {0.5f, 0.5f}));
  EXPECT_TRUE(Near(r.NormalizedToPoint({1, 0}), {3, 2}));
}

TEST(RayTest, DirectionIsNormalised) {
  // The direction is scaled to length 1, so GetPoint(3) travels 3 units and not 15.
  Ray ray({1, 0, 0}, {0, 0, 5});
  EXPECT_TRUE(Near(ray.direction, Vector3::Forward()));
  EXPECT_TRUE(Near(ray.GetPoint(3), {1, 0, 3}));
}

class BoundsTest : public ::testing::Test {
 protected:
  // Box from (-1, 0, 2) to (3, 2, 4).
  Bounds mBox{{1, 1, 3}, {4, 2, 2}};
};

TEST_F(BoundsTest, SizeMinMaxAndContainsIncludesFaces) {
  EXPECT_TRUE(Near(mBox.Size(), {4, 2, 2}));
  // The constructor takes the full size, while extents holds half of it.
  EXPECT_TRUE(Near(mBox.extents, {2, 1, 1}));
  EXPECT_TRUE(Near(mBox.Min(), {-1, 0, 2}));
  EXPECT_TRUE(Near(mBox.Max(), {3, 2, 4}));
  // The max corner itself counts as inside, unlike in Rect::Contains.
  EXPECT_TRUE(mBox.Contains({3, 2, 4}));
  EXPECT_TRUE(mBox.Contains({0, 1, 3}));
  EXPECT_FALSE(mBox.Contains({3.01f, 1, 3}));
  EXPECT_FALSE(mBox.Contains({0, 1, 1.9f}));
}

TEST_F(BoundsTest, EncapsulateGrowsJustEnough) {
  // The point lies outside only at x = 5 and y = -1, so just those two sides move.
  mBox.Encapsulate(Vector3(5, -1, 3));
  EXPECT_TRUE(Near(mBox.Min(), {-1, -1, 2}));
  EXPECT_TRUE(Near(mBox.Max(), {5, 2, 4}));
  // This box spans z 9 to 11 and x and y from -1 to 1, so only the max z grows, to 11.
  mBox.Encapsulate(Bounds({0, 0, 10}, {2, 2, 2}));
  EXPECT_TRUE(Near(mBox.Min(), {-1, -1, 2}));
  EXPECT_TRUE(Near(mBox.Max(), {5, 2, 11}));
  mBox.Encapsulate(Vector3(0, 0, 5));
  EXPECT_TRUE(Near(mBox.Max(), {5, 2, 11}));
}

struct IntersectsCase {
  Bounds other;
  bool intersects;
};

class BoundsIntersectsTest : public ::testing::TestWithParam<IntersectsCase> {};

// A size 2 box centred at x = 2 starts at 1, where the tested box ends, and that contact counts.
// Centred at 2.1 it starts at 1.1 and misses.
TEST_P(BoundsIntersectsTest, TouchingCounts) {
  Bounds box({0, 0, 0}, {2, 2, 2});
  EXPECT_EQ(box.Intersects(GetParam().other), GetParam().intersects);
  EXPECT_EQ(GetParam().other.Intersects(box), GetParam().intersects);
}

INSTANTIATE_TEST_SUITE_P(Cases, BoundsIntersectsTest,
                         ::testing::Values(IntersectsCase{{{1, 1, 1}, {2, 2, 2}}, true},
                                           IntersectsCase{{{2, 0, 0}, {2, 2, 2}}, true},
                                           IntersectsCase{{{2.1f, 0, 0}, {2, 2, 2}}, false},
                                           IntersectsCase{{{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},
                                           IntersectsCase{{{0, 5, 0}, {10, 2, 10}}, false}));

struct RayCase {
  Ray ray;
  bool hit;
  float distance;
};

class BoundsRayTest : public ::testing::TestWithParam<RayCase> {};

TEST_P(BoundsRayTest, HitsAtEntryDistance) {
  Bounds box({0, 0, 0}, {2, 2, 2});
  const RayCase& c = GetParam();
  // On a miss the output must keep its old value, which the -1 makes visible.
  float distance = -1.0f;
  EXPECT_EQ(box.IntersectRay(c.ray, distance), c.hit);
  if (c.hit) {
    EXPECT_NEAR(distance, c.distance, 1e-4f);
  } else {
    EXPECT_EQ(distance, -1.0f);
  }
}

// Going forward from z = -5, the face at -1 is 4 away, and a start inside the box gives 0. The
// diagonal ray from (-3, -3, 0) enters at (-1, -1, 0), a distance of sqrt(4 + 4). The last ray
// runs along the face x = 1 and still hits. In the rows that miss, the distance is not used.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundsRayTest,
    ::testing::Values(RayCase{Ray({0, 0, -5}, Vector3::Forward()), true, 4},
                      RayCase{Ray({0, 0, -5}, Vector3::Back()), false, 0},
                      RayCase{Ray({0, 0, 0}, Vector3::Right()), true, 0},
                      RayCase{Ray({0, 3, -5}, Vector3::Forward()), false, 0},
                      RayCase{Ray({-3, -3, 0}, {1, 1, 0}), true, std::sqrt(8.0f)},
                      RayCase{Ray({5, 5, 5}, {-1, -1, -1}), true, std::sqrt(48.0f)},
                      RayCase{Ray({1, 0, -5}, Vector3::Forward()), true, 4}));

TEST_F(BoundsTest, SqrDistanceIsZeroInsideAndToNearestFace) {
  EXPECT_EQ(mBox.SqrDistance({0, 1, 3}), 0.0f);
  EXPECT_NEAR(mBox.SqrDistance({5, 1, 3}), 4.0f, 1e-5f);
  // The point is 1 beyond the max corner on each axis, so the squared distance is 1 + 1 + 1 = 3.
  EXPECT_NEAR(mBox.SqrDistance({4, 3, 5}), 3.0f, 1e-5f);
  EXPECT_TRUE(Near(mBox.ClosestPoint({4, 3, 5}), {3, 2, 4}));
}

TEST(PlaneTest, SignedDistanceAndRaycast) {
  // The normal has length 4 on purpose: the plane must normalise it, or the height 7 - 2 = 5
  // checked next would come out as 20.
  Plane ground(Vector3::Up() * 4, Vector3(0, 2, 0));
  EXPECT_NEAR(ground.GetDistanceToPoint({5, 7, -3}), 5.0f, 1e-5f);
  EXPECT_NEAR(ground.GetDistanceToPoint({0, 0, 0}), -2.0f, 1e-5f);
  EXPECT_TRUE(Near(ground.ClosestPointOnPlane({1, 9, 1}), {1, 2, 1}));

  float enter = 0;
  EXPECT_TRUE(ground.Raycast(Ray({0, 10, 0}, Vector3::Down()), enter));
  EXPECT_NEAR(enter, 8.0f, 1e-5f);
  // A ray leading away from the plane and one parallel to it both report no hit.
  EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, Vector3::Up()), enter));
  EXPECT_FALSE(ground.Raycast(Ray({0, 10, 0}, Vector3::Right()), enter));

  // The point order sets the side: (b - a) x (c - a) is (0, 0, 1) x (1, 0, 0) = (0, 1, 0).
  // Swapping two points would flip the normal.
  Plane through(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0));
  EXPECT_TRUE(Near(through.normal, Vector3::Up()));
}

// Camera at the origin looking down +z, fov 90, square aspect, near 1, far 100. The engine view
// looks down +z, so a z flip turns it into the -z view the projection expects.
class FrustumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Matrix4x4 camera = Matrix4x4::TRS(mPosition, mRotation, Vector3::One());
    // The product applies from right to left: world to camera space first, then the z flip, then
    // the projection.
    Matrix4x4 view = Matrix4x4::Scale({1, 1, -1}) * camera.Inverse();
    mPlanes = CalculateFrustumPlanes(Matrix4x4::Perspective(90, 1, 1, 100) * view);
  }

  // Takes the box centre relative to the camera and moves it into world space, where the planes
  // are; the box itself stays axis-aligned.
  bool Visible(Vector3 local_center, float size) const {
    return TestPlanesAABB(mPlanes,
                          Bounds(mPosition + mRotation * local_center, Vector3(size, size, size)));
  }

  Vector3 mPosition{0, 0, 0};
  Quaternion mRotation;
  std::array<Plane, 6> mPlanes;
};

TEST_F(FrustumTest, PlanesPointInwards) {
  for (const Plane& plane : mPlanes) {
    // A point in the middle of the view must be on the positive side of each plane, which is the
    // side the box test treats as inside.
    EXPECT_GT(plane.GetDistanceToPoint({0, 0, 10}), 0.0f);
    EXPECT_NEAR(plane.normal.Magnitude(), 1.0f, 1e-5f);
  }
  // Left plane (index 0) faces right, near plane (index 4) faces forward.
  EXPECT_GT(mPlanes[0].normal.x, 0.0f);
  EXPECT_TRUE(Near(mPlanes[4].normal, Vector3::Forward()));
  EXPECT_NEAR(mPlanes[4].GetDistanceToPoint({0, 0, 1}), 0.0f, 1e-4f);
  // The tolerance is wider here because float error grows with the distance of 100.
  EXPECT_NEAR(mPlanes[5].GetDistanceToPoint({0, 0, 100}), 0.0f, 1e-2f);
}

struct VisibilityCase {
  Vector3 center;
  float size;
  bool visible;
};

// FrustumTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class FrustumVisibilityTest : public FrustumTest,
                              public ::testing::WithParamInterface<VisibilityCase> {};

TEST_P(FrustumVisibilityTest, BoxesInsideOrStraddlingPass) {
  EXPECT_EQ(Visible(GetParam().center, GetParam().size), GetParam().visible);
}

// With a 90 degree view the half width at z = 10 is 10. A unit box at x = 10.4 starts at 9.9 and
// passes, while one at y = -12 ends at -11.5 and fails. At the near plane, centre 0.8 reaches z =
// 1.3 and passes, but 0.2 reaches just 0.7.
INSTANTIATE_TEST_SUITE_P(Cases, FrustumVisibilityTest,
                         ::testing::Values(VisibilityCase{{0, 0, 10}, 1, true},
                                           VisibilityCase{{0, 0, -10}, 1, false},
                                           VisibilityCase{{0, 0, 150}, 1, false},
                                           VisibilityCase{{0, 0, 100.4f}, 1, true},
                                           VisibilityCase{{30, 0, 10}, 1, false},
                                           VisibilityCase{{10.4f, 0, 10}, 1, true},
                                           VisibilityCase{{0, -12, 10}, 1, false},
                                           VisibilityCase{{0, 0, 0.8f}, 1, true},
                                           VisibilityCase{{0, 0, 0.2f}, 1, false}));

TEST(FrustumRotatedTest, FollowsCameraRotation) {
  // The yaw turns the view from +z to +x, so the box at x = 20 is ahead, the one at z = 20 is off
  // to the side and the one at x = -20 is behind.
  Quaternion yaw = Quaternion::Euler(0, 90, 0);
  Matrix4x4 view =
      Matrix4x4::Scale({1, 1, -1}) * Matrix4x4::TRS({0, 0, 0}, yaw, Vector3::One()).Inverse();
  auto planes = CalculateFrustumPlanes(Matrix4x4::Perspective(60, 1.5f, 0.3f, 50) * view);
  EXPECT_TRUE(TestPlanesAABB(planes, Bounds({20, 0, 0}, {1, 1, 1})));
  EXPECT_FALSE(TestPlanesAABB(planes, Bounds({0, 0, 20}, {1, 1, 1})));
  EXPECT_FALSE(TestPlanesAABB(planes, Bounds({-20, 0, 0}, {1, 1, 1})));
}

}  // namespace
