/*
 * Samples the noise functions along a slanted line and at lattice points to check range,
 * repeatability, variation and continuity. The parameterised test runs for smooth and ridged noise
 * and for a second seed, while the plain test ties interpolated values to the lattice hash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/math/noise.h"

namespace {

using namespace Engine;

struct NoiseCase {
  // Becomes the suffix of the generated test name, so it must be unique and hold only characters
  // valid there.
  const char* name;
  uint32_t seed;
  bool ridged;
};

class NoiseTest : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoiseTest, StaysInRangeAndRepeatsForEqualArguments) {
  const NoiseCase& c = GetParam();
  float lo = 1e9f;
  float hi = -1e9f;
  for (int i = 0; i < 400; ++i) {
    // Over 400 steps x runs from -37.3 to about 254.4 and z from 12.9 to about -153.5, so both
    // signs are sampled.
    const float x = -37.3f + 0.731f * static_cast<float>(i);
    const float z = 12.9f - 0.417f * static_cast<float>(i);
    const float n = Noise::Fbm(x, z, c.seed, c.ridged);
    EXPECT_EQ(n, Noise::Fbm(x, z, c.seed, c.ridged));
    lo = std::min(lo, n);
    hi = std::max(hi, n);
    const float v = Noise::Value(x, z, c.seed);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_GT(hi - lo, 0.3f) << "the noise hardly varies";
}

INSTANTIATE_TEST_SUITE_P(Seeds, NoiseTest,
                         ::testing::Values(NoiseCase{"Smooth", 1, false},
                                           NoiseCase{"Ridged", 1, true},
                                           NoiseCase{"OtherSeed", 977, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoiseTest, ValueMeetsTheLatticeAndVariesSmoothlyBetween) {
  for (int x = -3; x <= 3; ++x) {
    for (int z = -3; z <= 3; ++z) {
      EXPECT_FLOAT_EQ(Noise::Value(static_cast<float>(x), static_cast<float>(z), 5),
                      Noise::Hash(x, z, 5));
    }
  }
  // Continuous: a tiny step changes the value a little.
  EXPECT_NEAR(Noise::Value(1.999f, 0.5f, 5), Noise::Value(2.001f, 0.5f, 5), 0.01f);
  EXPECT_NE(Noise::Hash(1, 2, 5), Noise::Hash(1, 2, 6));
}

}  // namespace
