/*
 * Checks the scalar helpers of Mathf: angle wrapping, interpolation, rounding and smoothed motion.
 * The wrapping functions share one table type of two inputs and a result. The smoothing tests
 * simulate many frames through RunSmoothDamp and are repeated for several frame lengths, as the
 * result should hardly depend on the frame rate. Single-step cases cover a zero time step and
 * arrival at the target.
 */
#include <gtest/gtest.h>

#include "engine/math/mathf.h"
#include "engine/math/vector3.h"

namespace {

using namespace Engine;

// What a and b mean depends on the suite: start and end angle for DeltaAngle, value and length for
// Repeat and PingPong.
struct BinaryCase {
  float a;
  float b;
  float expected;
};

class DeltaAngleTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(DeltaAngleTest, IsShortestSignedDifference) {
  const BinaryCase& c = GetParam();
  EXPECT_NEAR(Mathf::DeltaAngle(c.a, c.b), c.expected, 1e-4f);
}

// Results lie above -180 and up to 180. From 10 to 350 the raw 340 wraps to -20, and a half turn
// is reported as +180 even when the target is -180.
INSTANTIATE_TEST_SUITE_P(Cases, DeltaAngleTest,
                         ::testing::Values(BinaryCase{10, 350, -20}, BinaryCase{350, 10, 20},
                                           BinaryCase{0, 180, 180}, BinaryCase{0, -180, 180},
                                           BinaryCase{0, 190, -170}, BinaryCase{170, -170, 20},
                                           BinaryCase{0, 540, 180}, BinaryCase{-720, 45, 45},
                                           BinaryCase{30, 30, 0}));

class RepeatTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(RepeatTest, WrapsIntoLength) {
  const BinaryCase& c = GetParam();
  EXPECT_NEAR(Mathf::Repeat(c.a, c.b), c.expected, 1e-5f);
}

// Negative values wrap upwards, so -1 with length 3 gives 2. The length itself is excluded: 3
// gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, RepeatTest,
                         ::testing::Values(BinaryCase{7, 3, 1}, BinaryCase{-1, 3, 2},
                                           BinaryCase{3, 3, 0}, BinaryCase{2.5f, 3, 2.5f},
                                           BinaryCase{-7.5f, 5, 2.5f},
                                           // Non-positive length falls back to 0.
                                           BinaryCase{4, 0, 0}, BinaryCase{4, -2, 0}));

class PingPongTest : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(PingPongTest, BouncesBetweenZeroAndLength) {
  const BinaryCase& c = GetParam();
  EXPECT_NEAR(Mathf::PingPong(c.a, c.b), c.expected, 1e-5f);
}

// The pattern repeats after twice the length. With length 2, the value 5.5 wraps to 1.5 on the way
// up, and -1 wraps to 3, which is 4 - 3 = 1 on the way down.
INSTANTIATE_TEST_SUITE_P(Cases, PingPongTest,
                         ::testing::Values(BinaryCase{0, 2, 0}, BinaryCase{1, 2, 1},
                                           BinaryCase{2, 2, 2}, BinaryCase{3, 2, 1},
                                           BinaryCase{4, 2, 0}, BinaryCase{5.5f, 2, 1.5f},
                                           BinaryCase{-1, 2, 1}));

TEST(MathfTest, LerpClampsAndInverseLerpInverts) {
  EXPECT_FLOAT_EQ(Mathf::Lerp(2, 6, 0.25f), 3);
  EXPECT_FLOAT_EQ(Mathf::Lerp(2, 6, 1.5f), 6);
  EXPECT_FLOAT_EQ(Mathf::Lerp(2, 6, -1), 2);
  EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 6, 1.5f), 8);
  EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 6, 3), 0.25f);
  // The range may run backwards: (3 - 6) / (2 - 6) = 0.75.
  EXPECT_FLOAT_EQ(Mathf::InverseLerp(6, 2, 3), 0.75f);
  EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 6, 10), 1);
  // An empty range gives 0 where the plain formula would divide 0 by 0.
  EXPECT_FLOAT_EQ(Mathf::InverseLerp(4, 4, 4), 0);
}

TEST(MathfTest, AnglesTakeTheShortWayRound) {
  // The result is not wrapped back into one turn: 350 + 20 * 0.5 = 360, not 0.
  EXPECT_NEAR(Mathf::LerpAngle(350, 10, 0.5f), 360, 1e-4f);
  EXPECT_NEAR(Mathf::LerpAngle(10, 350, 0.25f), 5, 1e-4f);
  EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 5), 355, 1e-4f);
  // The step is larger than the 20 degrees left, so the target is returned as given, 10 and not
  // 370.
  EXPECT_NEAR(Mathf::MoveTowardsAngle(350, 10, 50), 10, 1e-4f);
}

TEST(MathfTest, MoveTowardsStopsAtTarget) {
  EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
  EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, -10, 3), -3);
  EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
}

TEST(MathfTest, SignOfZeroIsPositive) {
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
  EXPECT_EQ(Mathf::Sign(2.0f), 1.0f);
}

TEST(MathfTest, ApproximatelyScalesWithMagnitude) {
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  // The allowed difference grows with the values: 0.5 passes at a million, while 0.001 fails at 1.
  EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
}

TEST(MathfTest, RoundHalvesToEven) {
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Floor rounds towards negative
  // infinity, which takes -0.5 to -1.
  EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
  EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
  EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
  EXPECT_EQ(Mathf::CeilToInt(0.2f), 1);
}

// Runs SmoothDamp from 0 towards 10 for `seconds` at a fixed step; returns the last value and
// the largest value seen.
struct DampRun {
  float value;
  float velocity;
  float peak;
};

DampRun RunSmoothDamp(float smooth_time, float max_speed, float dt, float seconds) {
  DampRun run{0.0f, 0.0f, 0.0f};
  // Rounded rather than truncated, since a quotient just below a whole number would otherwise lose
  // a step.
  int steps = static_cast<int>(std::lround(seconds / dt));
  for (int i = 0; i < steps; ++i) {
    // SmoothDamp updates the velocity through its argument, and each call needs the value left by
    // the last one.
    run.value = Mathf::SmoothDamp(run.value, 10.0f, run.velocity, smooth_time, max_speed, dt);
    run.peak = Mathf::Max(run.peak, run.value);
  }
  return run;
}

class SmoothDampTest : public ::testing::TestWithParam<float> {};

TEST_P(SmoothDampTest, ConvergesWithoutOvershoot) {
  float dt = GetParam();
  DampRun run = RunSmoothDamp(0.3f, Mathf::Infinity, dt, 3.0f);
  EXPECT_NEAR(run.value, 10.0f, 0.01f);
  EXPECT_NEAR(run.velocity, 0.0f, 0.05f);
  // The peak reveals an overshoot that has settled again by the end of the run.
  EXPECT_LE(run.peak, 10.0f);
}

TEST_P(SmoothDampTest, ProgressBarelyDependsOnFrameRate) {
  float dt = GetParam();
  DampRun run = RunSmoothDamp(0.3f, Mathf::Infinity, dt, 0.3f);
  // The reference takes 180 steps over the same 0.3 s for which a 1/30 s frame takes 9.
  DampRun reference = RunSmoothDamp(0.3f, Mathf::Infinity, 1.0f / 600.0f, 0.3f);
  EXPECT_NEAR(run.value, reference.value, 0.15f);
  // About 0.3 s should cover most of the way but not all of it.
  EXPECT_GT(run.value, 5.0f);
  EXPECT_LT(run.value, 9.5f);
}

TEST_P(SmoothDampTest, MaxSpeedLimitsProgress) {
  float dt = GetParam();
  // At a top speed of 2 the value can cover about 2 units in one second. The short smoothing time
  // leaves the speed limit as what holds it back.
  DampRun run = RunSmoothDamp(0.1f, 2.0f, dt, 1.0f);
  EXPECT_LE(run.value, 2.0f + 0.05f);
  EXPECT_GT(run.value, 1.5f);
}

INSTANTIATE_TEST_SUITE_P(FrameSteps, SmoothDampTest,
                         ::testing::Values(1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 144.0f, 0.02f));

TEST(MathfTest, SmoothDampIgnoresNonPositiveDeltaTime) {
  float velocity = 3.0f;
  // With a zero time step both the value and the velocity must stay exactly as they were.
  EXPECT_EQ(Mathf::SmoothDamp(1.0f, 5.0f, velocity, 0.2f, Mathf::Infinity, 0.0f), 1.0f);
  EXPECT_EQ(velocity, 3.0f);
}

}  // namespace

namespace {

TEST(MathfSmoothDampTest, ArrivingFastStopsAtTargetAndZeroesVelocity) {
  // At speed 5 a step of 0.1 s would carry 9.9 to 10.4, past the target. The result must be
  // exactly 10 with the velocity cleared, and the vector version below must behave the same.
  float velocity = 5.0f;
  float value =
      Engine::Mathf::SmoothDamp(9.9f, 10.0f, velocity, 0.3f, Engine::Mathf::Infinity, 0.1f);
  EXPECT_EQ(value, 10.0f);
  EXPECT_EQ(velocity, 0.0f);

  Engine::Vector3 velocity3(0, 0, 5);
  Engine::Vector3 value3 = Engine::Vector3::SmoothDamp({0, 0, 9.9f}, {0, 0, 10}, velocity3, 0.3f,
                                                       Engine::Mathf::Infinity, 0.1f);
  EXPECT_EQ(value3.z, 10.0f);
  EXPECT_EQ(velocity3.SqrMagnitude(), 0.0f);
}

TEST(MathfTest, SmoothEdgeIsClampedAndEasesBetweenTheEdges) {
  // Between the edges the curve is 3t² - 2t³. For x = 12.5, t is 0.25, which gives 0.1875 -
  // 0.03125 = 0.15625; outside the edges the result stays at 0 or 1.
  const struct {
    float x;
    float expected;
  } cases[] = {{-5, 0}, {10, 0}, {15, 0.5f}, {12.5f, 0.15625f}, {20, 1}, {99, 1}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(Mathf::SmoothEdge(10, 20, c.x), c.expected) << c.x;
  }
}

}  // namespace
