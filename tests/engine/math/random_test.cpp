/*
 * Tests the random generator for exact, repeatable output and for the shape of the distributions
 * built on it. Raw words are compared directly or forced through a chosen state to reach the
 * extreme values, while the statistical tests draw many samples from fixed seeds, so their outcome
 * repeats from run to run. Draws advance the state, so the order and number of calls matter in the
 * replay tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "engine/math/random.h"

namespace {

using namespace Engine;

// Takes the generator by reference, so the caller's sequence moves on by count draws.
std::vector<std::uint32_t> Draw(Random& random, int count) {
  std::vector<std::uint32_t> values;
  for (int i = 0; i < count; ++i)
    values.push_back(random.NextUint());
  return values;
}

TEST(RandomTest, MatchesXoshiro128StarStarReferenceOutput) {
  // Known-answer vector of the reference generator for this raw state.
  Random random(0);
  // Setting the state directly replaces whatever the seed produced, so the seed passed above has
  // no influence here.
  random.SetState({{0x964D4A0Cu, 0xD40AB895u, 0xAD7FDECBu, 0x3006F0F0u}});
  EXPECT_EQ(Draw(random, 4),
            (std::vector<std::uint32_t>{0xF1391922u, 0x6FE53806u, 0xA5BE2840u, 0xF510EE70u}));
}

TEST(RandomTest, SameSeedSameSequence) {
  Random a(1234);
  Random b(1234);
  EXPECT_EQ(Draw(a, 100), Draw(b, 100));

  Random c(1235);
  Random d(1234);
  EXPECT_NE(Draw(c, 100), Draw(d, 100));
}

TEST(RandomTest, ReseedingRestartsTheSequence) {
  Random random(99);
  std::vector<std::uint32_t> first = Draw(random, 20);
  random.Seed(99);
  EXPECT_EQ(Draw(random, 20), first);
}

TEST(RandomTest, SavedStateReplaysDraws) {
  Random random(5);
  // Moving past the first draws makes sure that the saved state is not merely the freshly seeded
  // one.
  Draw(random, 7);
  Random::State saved = random.GetState();
  float value = random.Value();
  int roll = random.Range(0, 1000);
  random.SetState(saved);
  // The replay must ask for the same kinds of values in the same order, as both calls consume
  // draws.
  EXPECT_EQ(random.Value(), value);
  EXPECT_EQ(random.Range(0, 1000), roll);
}

TEST(RandomTest, AllZeroStateIsRepaired) {
  Random random(1);
  // With xoshiro an all-zero state maps to itself and would yield 0 for ever, so it cannot be kept
  // as given.
  random.SetState({{0, 0, 0, 0}});
  std::set<std::uint32_t> seen;
  for (std::uint32_t v : Draw(random, 10))
    seen.insert(v);
  EXPECT_GT(seen.size(), 5u);
}

TEST(RandomTest, GlobalIsSeededByInitState) {
  Random::InitState(77);
  // The global generator must follow the same sequence as a local one with the same seed.
  Random reference(77);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(Random::Global().Value(), reference.Value());
}

struct IntRangeCase {
  int min;
  int max;
};

class RandomIntRangeTest : public ::testing::TestWithParam<IntRangeCase> {};

TEST_P(RandomIntRangeTest, CoversMinToMaxExclusive) {
  const IntRangeCase& c = GetParam();
  Random random(42);
  std::set<int> seen;
  for (int i = 0; i < 5000; ++i) {
    int value = random.Range(c.min, c.max);
    ASSERT_GE(value, c.min);
    ASSERT_LT(value, c.max);
    seen.insert(value);
  }
  // Reaching max - min distinct values shows that none is skipped; for 100 to 137 that is 37
  // values in 5000 draws.
  EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min);
}

INSTANTIATE_TEST_SUITE_P(Cases, RandomIntRangeTest,
                         ::testing::Values(IntRangeCase{0, 1}, IntRangeCase{0, 3},
                                           IntRangeCase{-5, 5}, IntRangeCase{100, 137}));

TEST(RandomTest, EmptyIntRangeReturnsMin) {
  Random random(3);
  EXPECT_EQ(random.Range(5, 5), 5);
  EXPECT_EQ(random.Range(5, 2), 5);
  for (int i = 0; i < 100; ++i) {
    // The span here is 2^32 - 1, which does not fit in a signed int, so the width has to be
    // computed without signed overflow.
    int wide = random.Range(INT_MIN, INT_MAX);
    EXPECT_LT(wide, INT_MAX);
  }
}

TEST(RandomTest, IntRangeIsUniform) {
  Random random(8);
  int counts[6] = {};
  const int draws = 60000;
  for (int i = 0; i < draws; ++i)
    ++counts[random.Range(0, 6)];
  // Each face expects 10000 hits with a standard deviation of about 91, so 500 leaves wide room
  // for chance.
  for (int count : counts)
    EXPECT_NEAR(count, draws / 6, 500);
}

// Raw state whose next output is the given word (outputs depend only on s[1]).
Random::State StateYielding(std::uint32_t s1) {
  // The other words are not zero, so the state is never all zero, even for s1 = 0, and is not
  // subject to repair.
  return {{0x12345678u, s1, 0x9abcdef0u, 1u}};
}

TEST(RandomTest, ValueReachesBothEnds) {
  Random random(0);
  random.SetState(StateYielding(0));  // output 0
  EXPECT_EQ(random.Value(), 0.0f);
  random.SetState(StateYielding(0x831C71C7u));  // output 0xFFFFFFFF
  EXPECT_EQ(random.Value(), 1.0f);
  // The previous draw advanced the state, so it must be set again to force the same output. The
  // float range can return its upper bound, unlike the integer one.
  random.SetState(StateYielding(0x831C71C7u));
  EXPECT_EQ(random.Range(-2.0f, 3.0f), 3.0f);
  random.SetState(StateYielding(0));
  EXPECT_EQ(random.Range(-2.0f, 3.0f), -2.0f);
}

TEST(RandomTest, ValueStatistics) {
  Random random(2024);
  const int draws = 100000;
  double sum = 0;
  float lowest = 1, highest = 0;
  for (int i = 0; i < draws; ++i) {
    float v = random.Value();
    ASSERT_GE(v, 0.0f);
    ASSERT_LE(v, 1.0f);
    sum += v;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
  }
  // The standard error of this mean is about 0.0009, so 0.005 is more than five times that.
  EXPECT_NEAR(sum / draws, 0.5, 0.005);
  EXPECT_LT(lowest, 1e-3f);
  EXPECT_GT(highest, 1.0f - 1e-3f);
}

TEST(RandomTest, FloatRangeStaysInsideEitherOrder) {
  Random random(11);
  for (int i = 0; i < 10000; ++i) {
    float a = random.Range(-2.5f, 7.0f);
    ASSERT_GE(a, -2.5f);
    ASSERT_LE(a, 7.0f);
    // Reversed bounds are accepted and cover the same interval.
    float b = random.Range(4.0f, 1.0f);
    ASSERT_GE(b, 1.0f);
    ASSERT_LE(b, 4.0f);
  }
  EXPECT_EQ(random.Range(3.0f, 3.0f), 3.0f);
}

TEST(RandomTest, SphereAndCircleSamples) {
  Random random(6);
  const int draws = 20000;
  int inner = 0;
  Vector3 mean_inside, mean_on;
  for (int i = 0; i < draws; ++i) {
    Vector3 inside = random.InsideUnitSphere();
    ASSERT_LE(inside.SqrMagnitude(), 1.0f);
    // Comparing squares avoids a root: 0.25 is radius 0.5 squared, and 0.5 cubed gives the
    // expected share of 0.125.
    if (inside.SqrMagnitude() < 0.25f)
      ++inner;
    mean_inside += inside / draws;

    Vector3 on = random.OnUnitSphere();
    ASSERT_NEAR(on.Magnitude(), 1.0f, 1e-5f);
    mean_on += on / draws;

    ASSERT_LE(random.InsideUnitCircle().SqrMagnitude(), 1.0f);
  }
  // Uniform in volume: an eighth of the points lie within radius 0.5.
  EXPECT_NEAR(static_cast<double>(inner) / draws, 0.125, 0.01);
  // Samples spread evenly in all directions cancel out, so a mean far from the origin would reveal
  // a bias.
  EXPECT_LT(mean_inside.Magnitude(), 0.03f);
  EXPECT_LT(mean_on.Magnitude(), 0.03f);
}

TEST(RandomTest, RotationUniformIsUnitAndUnbiased) {
  Random random(10);
  const int draws = 20000;
  Vector3 mean_forward;
  for (int i = 0; i < draws; ++i) {
    Quaternion q = random.RotationUniform();
    ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    mean_forward += (q * Vector3::Forward()) / draws;
  }
  EXPECT_LT(mean_forward.Magnitude(), 0.03f);
}

}  // namespace
