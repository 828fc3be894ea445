/*
 * Checks the 2D and 3D vector types: normalising, comparison, angles, projection and the functions
 * that move one vector towards another. Tables drive the normalise, signed angle and slerp tests,
 * and plain tests cover the rest with small numbers that can be followed by hand. Together they
 * fix conventions that other code can build on, such as the sign of angles, the length below which
 * a vector counts as zero, and which interpolations clamp.
 */
#include <gtest/gtest.h>

#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "math_expect.h"

namespace {

using namespace Engine;
using MathTest::Near;

// The cases bracket a length threshold of 1e-5: 2e-5 still becomes a unit vector, while 9e-6
// becomes zero. Three components of 5e-6 have length 8.7e-6 and also fall below it.
struct NormalizeCase {
  Vector3 input;
  Vector3 expected;
};

class NormalizeTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizeTest, UnitLengthOrZeroBelowThreshold) {
  const NormalizeCase& c = GetParam();
  EXPECT_TRUE(Near(c.input.Normalized(), c.expected, 1e-6f));

  Vector3 in_place = c.input;
  in_place.Normalize();
  EXPECT_TRUE(Near(in_place, c.expected, 1e-6f));

  Vector2 flat = c.input.ToVector2();
  float flat_length = flat.Magnitude();
  // The 2D expectation is computed and not tabled, because dropping z changes the length: (0, 0,
  // -2) has a unit 3D result but a zero 2D one.
  Vector2 expected_flat = flat_length > 1e-5f ? flat / flat_length : Vector2::Zero();
  EXPECT_TRUE(Near(flat.Normalized(), expected_flat, 1e-6f));
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizeTest,
                         ::testing::Values(NormalizeCase{{3, 4, 0}, {0.6f, 0.8f, 0}},
                                           NormalizeCase{{0, 0, -2}, {0, 0, -1}},
                                           NormalizeCase{{2e-5f, 0, 0}, {1, 0, 0}},
                                           NormalizeCase{{9e-6f, 0, 0}, {0, 0, 0}},
                                           NormalizeCase{{5e-6f, 5e-6f, 5e-6f}, {0, 0, 0}},
                                           NormalizeCase{{0, 0, 0}, {0, 0, 0}}));

TEST(Vector3Test, CrossIsLeftHanded) {
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::Right(), Vector3::Up()), Vector3::Forward()));
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::Up(), Vector3::Forward()), Vector3::Right()));
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::Forward(), Vector3::Right()), Vector3::Up()));
  // Swapping the operands flips the sign, so the order of the arguments decides which way a normal
  // points.
  EXPECT_TRUE(Near(Vector3::Cross(Vector3::Up(), Vector3::Right()), Vector3::Back()));
}

TEST(Vector3Test, EqualityIsApproximate) {
  // The pair of offsets brackets the tolerance: 1e-6 counts as equal and 1e-4 does not.
  EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1 + 1e-6f, 2, 3));
  EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1 + 1e-4f, 2, 3));
  EXPECT_TRUE(Vector3(1, 2, 3) != Vector3(1, 2, 3.1f));
  EXPECT_TRUE(Vector2(1, 2) == Vector2(1, 2 + 1e-6f));
  EXPECT_FALSE(Vector2(1, 2) == Vector2(1, 2.001f));
}

TEST(Vector3Test, IndexingAndConversions) {
  Vector3 v(1, 2, 3);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 3);
  v[1] = 5;
  EXPECT_EQ(v.y, 5);

  Vector3 widened = Vector2(4, 5);
  // Going from 2D to 3D fills z with 0, and going back drops z.
  EXPECT_EQ(widened.z, 0);
  Vector2 narrowed = static_cast<Vector2>(Vector3(7, 8, 9));
  EXPECT_EQ(narrowed.x, 7);
  EXPECT_EQ(narrowed.y, 8);
  EXPECT_TRUE(Near(-Vector3(1, -2, 3), Vector3(-1, 2, -3)));
}

// The sign depends on the axis: the same pair of vectors gives 90 about Up and -90 about Down.
struct AngleCase {
  Vector3 from;
  Vector3 to;
  Vector3 axis;
  float signed_degrees;
};

class SignedAngleTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(SignedAngleTest, SignFollowsRotationAboutAxis) {
  const AngleCase& c = GetParam();
  float angle = Vector3::SignedAngle(c.from, c.to, c.axis);
  EXPECT_NEAR(angle, c.signed_degrees, 1e-3f);
  // The plain angle has no axis to take a sign from, so it must equal the magnitude of the signed
  // one.
  EXPECT_NEAR(Vector3::Angle(c.from, c.to), std::fabs(c.signed_degrees), 1e-3f);

  // Turning from by the signed angle about the axis lands on to's direction.
  Vector3 turned = Quaternion::AngleAxis(angle, c.axis) * c.from.Normalized();
  EXPECT_TRUE(Near(turned, c.to.Normalized(), 1e-4f));
}

// In the last case (2, 0, 2) lies 45 degrees to the right of Forward, so turning back to (0, 0, 3)
// is -45 about Up, and the lengths play no part.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignedAngleTest,
    ::testing::Values(AngleCase{Vector3::Forward(), Vector3::Right(), Vector3::Up(), 90},
                      AngleCase{Vector3::Forward(), Vector3::Left(), Vector3::Up(), -90},
                      AngleCase{Vector3::Forward(), Vector3::Right(), Vector3::Down(), -90},
                      AngleCase{Vector3::Forward(), Vector3::Down(), Vector3::Right(), 90},
                      AngleCase{Vector3::Right(), Vector3::Up(), Vector3::Forward(), 90},
                      AngleCase{{2, 0, 2}, {0, 0, 3}, Vector3::Up(), -45}));

TEST(Vector3Test, AngleOfZeroVectorIsZero) {
  // A zero vector has no direction; the result is defined as exactly 0 and not left to a division
  // by zero length.
  EXPECT_EQ(Vector3::Angle(Vector3::Zero(), Vector3::Up()), 0.0f);
  EXPECT_EQ(Vector2::Angle(Vector2::Zero(), Vector2::Up()), 0.0f);
  EXPECT_NEAR(Vector3::Angle(Vector3::Up(), Vector3::Down()), 180.0f, 1e-3f);
}

TEST(Vector2Test, SignedAngleIsCounterClockwisePositive) {
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right(), Vector2::Up()), 90, 1e-3f);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Up(), Vector2::Right()), -90, 1e-3f);
  EXPECT_NEAR(Vector2::Angle({1, 1}, {-1, 1}), 90, 1e-3f);
  // The perpendicular is a quarter turn in the positive direction, which takes (1, 0) to (0, 1).
  EXPECT_TRUE(Near(Vector2::Perpendicular(Vector2::Right()), Vector2::Up()));
}

struct SlerpCase {
  Vector3 a;
  Vector3 b;
  float t;
  Vector3 expected;
};

class VectorSlerpTest : public ::testing::TestWithParam<SlerpCase> {};

TEST_P(VectorSlerpTest, TurnsDirectionAndLerpsLength) {
  const SlerpCase& c = GetParam();
  // Direction and length are blended separately. From Right * 2 to Forward * 4 at t = 0.5 the
  // direction is 45 degrees between them and the length is (2 + 4) / 2 = 3.
  EXPECT_TRUE(Near(Vector3::Slerp(c.a, c.b, c.t), c.expected, 1e-4f));
}

// The sine and cosine of 45 degrees, used for the components of a halfway direction.
const float kHalfSqrt2 = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Cases, VectorSlerpTest,
    ::testing::Values(SlerpCase{Vector3::Right() * 2, Vector3::Forward() * 4, 0.5f,
                                Vector3(kHalfSqrt2, 0, kHalfSqrt2) * 3},
                      SlerpCase{Vector3::Right(),
                                Vector3::Up(),
                                1.0f / 3.0f,
                                {std::cos(Mathf::PI / 6), std::sin(Mathf::PI / 6), 0}},
                      SlerpCase{Vector3::Right(), Vector3::Up(), 2.0f, Vector3::Up()},
                      SlerpCase{Vector3::Right(), Vector3::Up(), -1.0f, Vector3::Right()},
                      // Zero length falls back to a straight lerp.
                      SlerpCase{Vector3::Zero(), Vector3::Up() * 2, 0.5f, Vector3::Up()}));

TEST(Vector3Test, SlerpBetweenOppositesStaysOnTheSphere) {
  // Opposite vectors define no unique plane to turn in, so the checks below fix the length, (1 +
  // 3) / 2 = 2, and the angle but not the direction itself.
  Vector3 mid = Vector3::Slerp(Vector3::Forward(), Vector3::Back() * 3, 0.5f);
  EXPECT_NEAR(mid.Magnitude(), 2.0f, 1e-4f);
  EXPECT_NEAR(Vector3::Angle(mid, Vector3::Forward()), 90.0f, 1e-3f);
}

TEST(Vector3Test, RotateTowardsLimitsAngleAndMagnitude) {
  // The angle limit is in radians and the length limit is separate: the step turns 0.1 radians
  // while the length grows from 1 towards 3 by at most 0.5.
  Vector3 step = Vector3::RotateTowards(Vector3::Forward(), Vector3::Right() * 3, 0.1f, 0.5f);
  EXPECT_NEAR(Vector3::Angle(Vector3::Forward(), step), 0.1f * Mathf::Rad2Deg, 1e-3f);
  EXPECT_NEAR(step.Magnitude(), 1.5f, 1e-5f);
  // Zero y and positive x show that the turn stays in the plane of the two vectors and goes
  // towards the target.
  EXPECT_NEAR(step.y, 0.0f, 1e-6f);
  EXPECT_GT(step.x, 0.0f);

  // Both limits exceed what is left, a quarter turn and a length of 2, so the result has to land
  // on the target without overshoot.
  Vector3 arrive = Vector3::RotateTowards(Vector3::Forward(), Vector3::Right() * 3, 10.0f, 10.0f);
  EXPECT_TRUE(Near(arrive, Vector3::Right() * 3));

  // A negative step turns away, but not past the opposite direction.
  Vector3 away = Vector3::RotateTowards(Vector3::Forward(), Vector3::Right(), -10.0f, 0.0f);
  // Forward is already 90 degrees from Right, so only another 90 remain before Left, the opposite
  // direction, however large the negative step.
  EXPECT_TRUE(Near(away, Vector3::Left()));
}

TEST(Vector3Test, MoveTowardsStopsAtTarget) {
  EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::Zero(), {10, 0, 0}, 3), {3, 0, 0}));
  // The target is 1.41 away, less than the step of 3, so the result is the target itself.
  EXPECT_TRUE(Near(Vector3::MoveTowards(Vector3::Zero(), {1, 1, 0}, 3), {1, 1, 0}));
  EXPECT_TRUE(Near(Vector2::MoveTowards(Vector2::Zero(), {0, -4}, 1), {0, -1}));
}

TEST(Vector3Test, ProjectionsAndReflection) {
  Vector3 v(3, 4, 5);
  // The length 7 of the direction must cancel out; projecting onto a zero vector gives zero.
  EXPECT_TRUE(Near(Vector3::Project(v, Vector3::Up() * 7), {0, 4, 0}));
  EXPECT_TRUE(Near(Vector3::ProjectOnPlane(v, Vector3::Up() * 7), {3, 0, 5}));
  EXPECT_TRUE(Near(Vector3::Project(v, Vector3::Zero()), Vector3::Zero()));
  EXPECT_TRUE(Near(Vector3::Reflect({1, -1, 0}, Vector3::Up()), {1, 1, 0}));
  EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 10, 0}, 2), {0, 2, 0}));
  // A vector shorter than the limit is left alone and not stretched to it.
  EXPECT_TRUE(Near(Vector3::ClampMagnitude({0, 1, 0}, 2), {0, 1, 0}));
  EXPECT_TRUE(Near(Vector3::Scale({1, 2, 3}, {4, 5, 6}), {4, 10, 18}));
  EXPECT_TRUE(Near(Vector3::Min({1, 5, 3}, {4, 2, 6}), {1, 2, 3}));
  EXPECT_TRUE(Near(Vector3::Max({1, 5, 3}, {4, 2, 6}), {4, 5, 6}));
}

TEST(Vector3Test, LerpClampsAndUnclampedExtrapolates) {
  EXPECT_TRUE(Near(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 0.5f), {1, 2, 3}));
  EXPECT_TRUE(Near(Vector3::Lerp({0, 0, 0}, {2, 4, 6}, 2.0f), {2, 4, 6}));
  EXPECT_TRUE(Near(Vector3::LerpUnclamped({0, 0, 0}, {2, 4, 6}, 2.0f), {4, 8, 12}));
  // Clamping works at the lower end as well, so t = -1 returns the start.
  EXPECT_TRUE(Near(Vector2::Lerp({0, 0}, {2, 4}, -1.0f), {0, 0}));
}

TEST(Vector3Test, SmoothDampReachesTargetWithoutPassingIt) {
  Vector3 target(3, -4, 12);
  Vector3 position;
  Vector3 velocity;
  for (int i = 0; i < 200; ++i) {
    // Velocity lives outside the loop because each step continues from the last one. The 200 steps
    // of 0.02 make 4 seconds, ten times the smoothing time of 0.4.
    position = Vector3::SmoothDamp(position, target, velocity, 0.4f, Mathf::Infinity, 0.02f);
    // Along the approach line the position never goes beyond the target.
    EXPECT_LE(Vector3::Dot(position, target), target.SqrMagnitude() + 1e-3f);
  }
  EXPECT_TRUE(Near(position, target, 1e-2f));
  // Being near the target is not enough; the motion must also have almost stopped.
  EXPECT_LT(velocity.Magnitude(), 0.1f);
}

}  // namespace
