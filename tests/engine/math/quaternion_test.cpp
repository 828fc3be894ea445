/*
 * Pins down the rotation conventions of the quaternion class: angles in degrees, Euler axes
 * applied in z, x, y order, and products that apply the right operand first. Most groups pair a
 * small case struct with a parameterised fixture and a table of inputs, while edge cases have
 * plain tests. Results are judged mainly by what they do to vectors or by whether two quaternions
 * give the same rotation, because the same turn can be written with different components or
 * angles.
 */
#include <gtest/gtest.h>

#include <optional>

#include "engine/math/quaternion.h"
#include "math_expect.h"

namespace {

using namespace Engine;
using MathTest::Near;
using MathTest::SameRotation;

// Euler holds degrees per axis in x, y, z order, which is not the order in which they are applied.
struct RotateCase {
  Vector3 euler;
  Vector3 input;
  Vector3 expected;
};

class EulerRotateTest : public ::testing::TestWithParam<RotateCase> {};

TEST_P(EulerRotateTest, RotatesVector) {
  const RotateCase& c = GetParam();
  EXPECT_TRUE(Near(Quaternion::Euler(c.euler) * c.input, c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    SingleAxis, EulerRotateTest,
    ::testing::Values(RotateCase{{90, 0, 0}, Vector3::Forward(), Vector3::Down()},
                      RotateCase{{-90, 0, 0}, Vector3::Forward(), Vector3::Up()},
                      RotateCase{{0, 90, 0}, Vector3::Forward(), Vector3::Right()},
                      RotateCase{{0, -90, 0}, Vector3::Forward(), Vector3::Left()},
                      RotateCase{{0, 180, 0}, Vector3::Forward(), Vector3::Back()},
                      RotateCase{{0, 0, 90}, Vector3::Right(), Vector3::Up()},
                      RotateCase{{0, 0, 90}, Vector3::Up(), Vector3::Left()},
                      RotateCase{{0, 90, 0}, Vector3::Up(), Vector3::Up()}));

// Each case gives a different answer if the axes were applied in another order.
INSTANTIATE_TEST_SUITE_P(
    AppliedZThenXThenY, EulerRotateTest,
    ::testing::Values(
        // X before Y: Forward -> Down (X), Down stays (Y). Y first would give Right.
        RotateCase{{90, 90, 0}, Vector3::Forward(), Vector3::Down()},
        // Z before X: Right -> Up (Z), Up -> Forward (X). X first would give Up.
        RotateCase{{90, 0, 90}, Vector3::Right(), Vector3::Forward()},
        // Z before Y: Right -> Up (Z), Up stays (Y). Y first would give Back.
        RotateCase{{0, 90, 90}, Vector3::Right(), Vector3::Up()},
        // All three: Right -> Up (Z) -> Forward (X) -> Right (Y).
        RotateCase{{90, 90, 90}, Vector3::Right(), Vector3::Right()},
        // All three: Up -> Left (Z) -> Left (X) -> Forward (Y).
        RotateCase{{90, 90, 90}, Vector3::Up(), Vector3::Forward()}));

TEST(QuaternionTest, EulerMatchesSuccessiveAxisRotations) {
  Vector3 euler(30, -50, 75);
  Vector3 v(0.3f, -1.2f, 2.0f);
  // The z turn has to come first and y last; swapping any of these steps gives a different vector,
  // since turns about different axes do not commute.
  Vector3 stepwise = Quaternion::AngleAxis(euler.z, Vector3::Forward()) * v;
  stepwise = Quaternion::AngleAxis(euler.x, Vector3::Right()) * stepwise;
  stepwise = Quaternion::AngleAxis(euler.y, Vector3::Up()) * stepwise;
  EXPECT_TRUE(Near(Quaternion::Euler(euler) * v, stepwise));
  EXPECT_TRUE(Near(Quaternion::Euler(euler.x, euler.y, euler.z) * v, stepwise));
}

struct EulerRoundTrip {
  Vector3 input;
  // Expected angles when the input has a unique representation in [0, 360).
  std::optional<Vector3> expected;
};

class EulerAnglesTest : public ::testing::TestWithParam<EulerRoundTrip> {};

// Angles are checked in two ways: feeding them back must give the same rotation for every case,
// and where the case names exact angles they must match those too.
TEST_P(EulerAnglesTest, RoundTripsTheRotation) {
  const EulerRoundTrip& c = GetParam();
  Quaternion q = Quaternion::Euler(c.input);
  Vector3 angles = q.EulerAngles();
  for (int i = 0; i < 3; ++i) {
    // The range is half open, so an input of -10 has to come back as 350, and a full turn as 0 and
    // not 360.
    EXPECT_GE(angles[i], 0.0f);
    EXPECT_LT(angles[i], 360.0f);
  }
  EXPECT_TRUE(SameRotation(Quaternion::Euler(angles), q, 1e-5f));
  // Close to pitch 90 or -90, y and z turn about almost the same axis, so rounding can shift
  // degrees between them. Those cases carry no expected angles and rely on the rotation check
  // above.
  if (c.expected) {
    for (int i = 0; i < 3; ++i) {
      // Comparing through DeltaAngle handles the wrap: 359.99 against 0 counts as 0.01 degrees
      // off, not 359.99.
      EXPECT_NEAR(Mathf::DeltaAngle(angles[i], (*c.expected)[i]), 0.0f, 2e-2f) << "axis " << i;
    }
  }
}

// In the locked cases z is subtracted at pitch 90 and added at pitch -90: y = 30 and z = 20 give
// 30 - 20 = 10 and 30 + 20 = 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, EulerAnglesTest,
    ::testing::Values(EulerRoundTrip{{0, 0, 0}, Vector3(0, 0, 0)},
                      EulerRoundTrip{{10, 20, 30}, Vector3(10, 20, 30)},
                      EulerRoundTrip{{-10, -20, -30}, Vector3(350, 340, 330)},
                      EulerRoundTrip{{80, 170, -100}, Vector3(80, 170, 260)},
                      EulerRoundTrip{{-85, 359, 181}, Vector3(275, 359, 181)},
                      EulerRoundTrip{{45, 400, 0}, Vector3(45, 40, 0)},
                      EulerRoundTrip{{0, 0, 720.5f}, Vector3(0, 0, 0.5f)},
                      // Pitch beyond 90 has an equivalent with pitch in [-90, 90].
                      EulerRoundTrip{{120, 0, 0}, Vector3(60, 180, 180)},
                      // Gimbal lock: z is folded into y.
                      EulerRoundTrip{{90, 30, 0}, Vector3(90, 30, 0)},
                      EulerRoundTrip{{90, 30, 20}, Vector3(90, 10, 0)},
                      EulerRoundTrip{{-90, 30, 20}, Vector3(270, 50, 0)},
                      EulerRoundTrip{{89.9f, 10, 10}, std::nullopt},
                      EulerRoundTrip{{-89.95f, 200, -30}, std::nullopt}));

// The inputs may have any length and need not be perpendicular, while the expected vectors are the
// unit, perpendicular axes that result.
struct LookCase {
  Vector3 forward;
  Vector3 up;
  Vector3 expected_forward;
  Vector3 expected_up;
};

class LookRotationTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(LookRotationTest, AlignsForwardAndUp) {
  const LookCase& c = GetParam();
  Quaternion q = Quaternion::LookRotation(c.forward, c.up);
  // A squared length of 1 shows that unscaled inputs, such as Right * 5, do not leak their length
  // into the quaternion.
  EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
  EXPECT_TRUE(Near(q * Vector3::Forward(), c.expected_forward));
  EXPECT_TRUE(Near(q * Vector3::Up(), c.expected_up));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LookRotationTest,
    ::testing::Values(
        LookCase{Vector3::Forward(), Vector3::Up(), Vector3::Forward(), Vector3::Up()},
        LookCase{Vector3::Right() * 5, Vector3::Up(), Vector3::Right(), Vector3::Up()},
        LookCase{Vector3::Back(), Vector3::Up(), Vector3::Back(), Vector3::Up()},
        LookCase{Vector3::Left(), Vector3::Up() * 3, Vector3::Left(), Vector3::Up()},
        // Up is re-orthogonalised against forward.
        LookCase{{0, 1, 1},
                 Vector3::Up(),
                 Vector3(0, 1, 1).Normalized(),
                 Vector3(0, 1, -1).Normalized()},
        // Roll: the given up wins in the plane perpendicular to forward.
        LookCase{Vector3::Forward(), Vector3::Right(), Vector3::Forward(), Vector3::Right()},
        LookCase{Vector3::Down(), Vector3::Forward(), Vector3::Down(), Vector3::Forward()},
        LookCase{Vector3::Up(), Vector3::Back(), Vector3::Up(), Vector3::Back()}));

TEST(QuaternionTest, LookRotationDegenerateInputs) {
  // A zero vector gives no direction to face, so the answer is no rotation at all.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity()));
  // Forward parallel to up still faces forward.
  Quaternion q = Quaternion::LookRotation(Vector3::Up(), Vector3::Up());
  // Only the forward axis is checked, because an up vector parallel to it leaves the roll
  // undetermined.
  EXPECT_TRUE(Near(q * Vector3::Forward(), Vector3::Up()));
}

TEST(QuaternionTest, LookRotationMatchesEulerYawAndPitch) {
  // Yaw 90 then pitch down 30: forward points right and downwards.
  Quaternion euler = Quaternion::Euler(30, 90, 0);
  // Rebuilding from the forward direction alone works because the Euler rotation has no roll; with
  // a z angle, that part would be lost.
  Quaternion look = Quaternion::LookRotation(euler * Vector3::Forward());
  EXPECT_TRUE(SameRotation(look, euler));
}

// The angle is in degrees and may be negative or above 180; the axis need not have unit length.
struct AxisCase {
  float angle;
  Vector3 axis;
};

class AngleAxisTest : public ::testing::TestWithParam<AxisCase> {};

// The recovered pair is not compared with the input directly, since a turn of -60 about an axis is
// also 60 about the opposite axis. Building a quaternion from the pair again settles whether it is
// the same turn.
TEST_P(AngleAxisTest, ToAngleAxisRecoversTheRotation) {
  const AxisCase& c = GetParam();
  Quaternion q = Quaternion::AngleAxis(c.angle, c.axis);
  float angle = 0.0f;
  Vector3 axis;
  q.ToAngleAxis(angle, axis);
  EXPECT_GE(angle, 0.0f);
  EXPECT_LE(angle, 360.0f);
  EXPECT_NEAR(axis.Magnitude(), 1.0f, 1e-4f);
  EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(angle, axis), q));
  // The angle between two rotations is the shorter way round, so 270 degrees is expected to
  // measure 90, which is what the absolute DeltaAngle gives.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q),
              std::fabs(Mathf::DeltaAngle(0.0f, c.angle)), 2e-2f);
}

INSTANTIATE_TEST_SUITE_P(Cases, AngleAxisTest,
                         ::testing::Values(AxisCase{90, Vector3::Up()}, AxisCase{45, {1, 1, 0}},
                                           AxisCase{-60, {0, 0, 3}}, AxisCase{179, {1, 2, 3}},
                                           AxisCase{270, Vector3::Right()}));

TEST(QuaternionTest, AngleAxisTurnsClockwiseSeenFromAxisTip) {
  EXPECT_TRUE(
      Near(Quaternion::AngleAxis(90, Vector3::Up()) * Vector3::Forward(), Vector3::Right()));
  // The axis is normalised first, so a length of 7 must give the same turn as a unit axis.
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, {0, 7, 0}) * Vector3::Forward(), Vector3::Right()));
  EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(90, Vector3::Zero()), Quaternion::Identity()));
  // Starting from -1 proves that the call writes the angle even when there is no rotation to
  // report.
  float angle = -1.0f;
  Vector3 axis;
  Quaternion::Identity().ToAngleAxis(angle, axis);
  EXPECT_EQ(angle, 0.0f);
  // The identity has no axis of its own, so Right stands in as a valid unit vector.
  EXPECT_TRUE(Near(axis, Vector3::Right()));
}

TEST(QuaternionTest, SlerpMidpointHalvesTheAngle) {
  Quaternion a = Quaternion::Euler(0, 20, 0);
  Quaternion b = Quaternion::Euler(0, 110, 0);
  // The arc is 110 - 20 = 90 degrees, so t = 0.5 lands at 20 + 45 = 65 and t = 0.25 at 20 + 22.5 =
  // 42.5.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 65, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 42.5f, 0)));
  // Slerp clamps t = 3 to the end point, whereas the unclamped form goes on past it: 20 + 2 * 90 =
  // 200.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 3.0f), b));
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 200, 0)));
}

TEST(QuaternionTest, InterpolationTakesTheShortArc) {
  Quaternion a = Quaternion::Euler(0, 10, 0);
  Quaternion b = Quaternion::Euler(0, 50, 0);
  // Negating all four components keeps the rotation but makes the dot product with a negative.
  // Without a sign correction the blend would go the long way round and miss yaw 30.
  Quaternion flipped(-b.x, -b.y, -b.z, -b.w);
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, flipped, 0.5f), Quaternion::Euler(0, 30, 0)));
  Quaternion lerped = Quaternion::Lerp(a, flipped, 0.5f);
  EXPECT_NEAR(Quaternion::Dot(lerped, lerped), 1.0f, 1e-5f);
  EXPECT_TRUE(SameRotation(lerped, Quaternion::Euler(0, 30, 0)));
  // Across 350 -> 10 degrees of yaw the short way passes through 0.
  EXPECT_TRUE(SameRotation(
      Quaternion::Slerp(Quaternion::Euler(0, 350, 0), Quaternion::Euler(0, 10, 0), 0.5f),
      Quaternion::Identity()));
}

TEST(QuaternionTest, LerpIsNormalisedButNotConstantSpeed) {
  Quaternion a = Quaternion::Identity();
  Quaternion b = Quaternion::Euler(0, 160, 0);
  Quaternion lerped = Quaternion::Lerp(a, b, 0.25f);
  EXPECT_NEAR(Quaternion::Dot(lerped, lerped), 1.0f, 1e-5f);
  float lerp_angle = Quaternion::Angle(a, lerped);
  // Blending components and normalising follows the chord, not the arc. For 160 degrees at t =
  // 0.25 that gives about 34.5 degrees, whereas Slerp gives 160 / 4 = 40.
  EXPECT_GT(std::fabs(lerp_angle - 40.0f), 1.0f);
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.25f)), 40.0f, 1e-2f);
}

// The limit may be negative to turn away from the target; the expected value is the unsigned angle
// from the start.
struct TowardsCase {
  float max_degrees;
  float expected_from_start;
};

class QuaternionRotateTowardsTest : public ::testing::TestWithParam<TowardsCase> {};

TEST_P(QuaternionRotateTowardsTest, StepIsLimited) {
  const TowardsCase& c = GetParam();
  Quaternion from = Quaternion::Euler(0, 10, 0);
  Quaternion to = Quaternion::Euler(0, 100, 0);
  Quaternion step = Quaternion::RotateTowards(from, to, c.max_degrees);
  EXPECT_NEAR(Quaternion::Angle(from, step), c.expected_from_start, 2e-2f);
  // The sign restores the direction that the unsigned angle lost: a limit of -20 gives yaw 10 - 20
  // = -10. A limit of 200 still stops at the target, 90 degrees away.
  EXPECT_TRUE(SameRotation(
      step, Quaternion::Euler(0, 10 + c.expected_from_start * Mathf::Sign(c.max_degrees), 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, QuaternionRotateTowardsTest,
                         ::testing::Values(TowardsCase{30, 30}, TowardsCase{90, 90},
                                           TowardsCase{200, 90}, TowardsCase{0, 0},
                                           TowardsCase{-20, 20}));

struct FromToCase {
  Vector3 from;
  Vector3 to;
};

class FromToRotationTest : public ::testing::TestWithParam<FromToCase> {};

TEST_P(FromToRotationTest, MapsFromOntoToByTheirAngle) {
  const FromToCase& c = GetParam();
  Quaternion q = Quaternion::FromToRotation(c.from, c.to);
  // Both sides are normalised because a rotation keeps length and so can match directions only.
  EXPECT_TRUE(Near(q * c.from.Normalized(), c.to.Normalized()));
  // Many rotations take one direction to another; this demands the one with the smallest angle,
  // without extra twist about the target.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), q), Vector3::Angle(c.from, c.to), 2e-2f);
}

// Exactly opposite vectors have a zero cross product and therefore no unique axis, so an axis has
// to be picked. The last pair is almost opposite, where the cross product is tiny but not zero.
INSTANTIATE_TEST_SUITE_P(Cases, FromToRotationTest,
                         ::testing::Values(FromToCase{Vector3::Forward(), Vector3::Right()},
                                           FromToCase{Vector3::Up(), Vector3::Forward()},
                                           FromToCase{Vector3::Forward() * 3, {1, 1, 0}},
                                           FromToCase{Vector3::Forward(), Vector3::Forward()},
                                           FromToCase{Vector3::Right(), Vector3::Left()},
                                           FromToCase{Vector3::Up(), Vector3::Down() * 2},
                                           FromToCase{{1, 2, 3}, {-1, -2, -3.0001f}}));

TEST(QuaternionTest, FromToRotationWithZeroIsIdentity) {
  EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::Zero(), Vector3::Up()),
                           Quaternion::Identity()));
}

class InverseTest : public ::testing::TestWithParam<Vector3> {};

TEST_P(InverseTest, UndoesTheRotation) {
  Quaternion q = Quaternion::Euler(GetParam());
  Quaternion inverse = Quaternion::Inverse(q);
  Vector3 v(1.5f, -2.0f, 0.25f);
  // Both orders are checked, since the inverse has to cancel the rotation from either side.
  EXPECT_TRUE(SameRotation(q * inverse, Quaternion::Identity()));
  EXPECT_TRUE(SameRotation(inverse * q, Quaternion::Identity()));
  EXPECT_TRUE(Near(inverse * (q * v), v));
}

INSTANTIATE_TEST_SUITE_P(Cases, InverseTest,
                         ::testing::Values(Vector3(0, 0, 0), Vector3(90, 0, 0), Vector3(10, 20, 30),
                                           Vector3(-170, 45, 300)));

TEST(QuaternionTest, CompositionAppliesRightOperandFirst) {
  Quaternion yaw = Quaternion::Euler(0, 90, 0);
  Quaternion pitch = Quaternion::Euler(90, 0, 0);
  // Pitch acts first and takes Forward to Down, which yaw leaves alone. In the other order yaw
  // gives Right, which pitch leaves alone.
  EXPECT_TRUE(Near((yaw * pitch) * Vector3::Forward(), Vector3::Down()));
  EXPECT_TRUE(Near((pitch * yaw) * Vector3::Forward(), Vector3::Right()));
}

TEST(QuaternionTest, EqualityIsApproximateAndSignSensitive) {
  Quaternion q = Quaternion::Euler(10, 20, 30);
  // A difference of 0.01 degrees must count as equal, while a whole degree must not.
  Quaternion nudged = Quaternion::Euler(10, 20, 30.01f);
  Quaternion negated(-q.x, -q.y, -q.z, -q.w);
  EXPECT_TRUE(q == nudged);
  EXPECT_FALSE(q == Quaternion::Euler(10, 20, 31));
  // The negated quaternion is the same rotation yet compares unequal, so == cannot be used to ask
  // whether two rotations match.
  EXPECT_FALSE(q == negated);
}

TEST(QuaternionTest, NormalizeFallsBackToIdentity) {
  EXPECT_TRUE(SameRotation(Quaternion(0, 0, 0, 0).Normalized(), Quaternion::Identity()));
  // Scaling (0, 2, 0, 2) to unit length gives y = w = 0.707, which is a yaw of 90 degrees.
  Quaternion q(0, 2, 0, 2);
  q.Normalize();
  EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-6f);
  EXPECT_TRUE(Near(q * Vector3::Forward(), Vector3::Right()));
}

}  // namespace
