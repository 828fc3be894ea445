/*
 * Produces repeatable random numbers and shapes them into ranges, points and rotations. Seed
 * expands one integer into four state words, NextUint advances them, and the other draws are built
 * on it. Global and Cosmetic hold separate states, so drawing from one never moves the other.
 */
#include "engine/math/random.h"

#include <random>

namespace Engine {

namespace {

std::uint32_t SplitMix32(std::uint32_t& x) {
  std::uint32_t z = (x += 0x9e3779b9u);
  z = (z ^ (z >> 16)) * 0x85ebca6bu;
  z = (z ^ (z >> 13)) * 0xc2b2ae35u;
  return z ^ (z >> 16);
}

constexpr std::uint32_t RotateLeft(std::uint32_t x, int k) {
  // k must be 1 to 31, since a shift by 32 is undefined.
  return (x << k) | (x >> (32 - k));
}

}  // namespace

Random::Random(std::uint32_t seed) {
  Seed(seed);
}

Random& Random::Global() {
  static Random global(std::random_device{}());
  return global;
}

Random& Random::Cosmetic() {
  static Random cosmetic(std::random_device{}());
  return cosmetic;
}

void Random::InitState(std::uint32_t seed) {
  Global().Seed(seed);
  // The complement gives the second generator a different seed, so the two do not run in step.
  Cosmetic().Seed(~seed);
}

void Random::Seed(std::uint32_t seed) {
  std::uint32_t x = seed;
  // SplitMix32 advances x and maps different inputs to different outputs, so the four words differ
  // and cannot all be zero.
  for (std::uint32_t& word : mState.s)
    word = SplitMix32(x);
}

void Random::SetState(const State& state) {
  mState = state;
  // The all-zero state is a fixed point of the generator; reseed instead.
  if ((state.s[0] | state.s[1] | state.s[2] | state.s[3]) == 0)
    Seed(0);
}

std::uint32_t Random::NextUint() {
  std::uint32_t* s = mState.s;
  std::uint32_t result = RotateLeft(s[1] * 5u, 7) * 9u;
  // Taken before s[1] changes below; the order of these updates defines the sequence.
  std::uint32_t t = s[1] << 9;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = RotateLeft(s[3], 11);
  return result;
}

float Random::Value() {
  // 24 bits fill the float mantissa exactly; dividing by 2^24 - 1 reaches both 0 and 1.
  return static_cast<float>(NextUint() >> 8) / 16777215.0f;
}

float Random::Range(float min, float max) {
  float value = min + (max - min) * Value();
  // Rounding may push the sum slightly past an end, and the clamp restores the inclusive bounds.
  return Mathf::Clamp(value, Mathf::Min(min, max), Mathf::Max(min, max));
}

int Random::Range(int min, int max) {
  if (max <= min)
    return min;
  // Unbiased bounded integer by multiply-and-reject (Lemire).
  std::uint32_t span = static_cast<std::uint32_t>(static_cast<std::int64_t>(max) - min);
  std::uint64_t product = std::uint64_t{NextUint()} * span;
  std::uint32_t low = static_cast<std::uint32_t>(product);
  if (low < span) {
    // Equals 2^32 mod span. For span 6 it is 4, so low words 0 to 3 are redrawn and each result
    // keeps 715827882 draws.
    std::uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      product = std::uint64_t{NextUint()} * span;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(static_cast<std::int64_t>(min) +
                          static_cast<std::int64_t>(product >> 32));
}

Vector3 Random::InsideUnitSphere() {
  while (true) {
    // Rejected points are redrawn, so the number of draws used per call varies.
    Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (p.SqrMagnitude() <= 1.0f)
      return p;
  }
}

Vector3 Random::OnUnitSphere() {
  while (true) {
    Vector3 p = InsideUnitSphere();
    float sqr = p.SqrMagnitude();
    // Skipping points within 0.01 of the centre avoids dividing by almost zero.
    if (sqr > 1e-4f)
      return p / std::sqrt(sqr);
  }
}

Vector2 Random::InsideUnitCircle() {
  while (true) {
    Vector2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    if (p.SqrMagnitude() <= 1.0f)
      return p;
  }
}

Quaternion Random::RotationUniform() {
  // A point uniform in the 4D ball, projected onto the sphere, is a uniform unit quaternion.
  while (true) {
    Quaternion q(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
    float sqr = Quaternion::Dot(q, q);
    // The upper bound cuts the cube to a ball; without it, directions towards the corners would be
    // favoured.
    if (sqr > 1e-4f && sqr <= 1.0f) {
      float scale = 1.0f / std::sqrt(sqr);
      return {q.x * scale, q.y * scale, q.z * scale, q.w * scale};
    }
  }
}

}  // namespace Engine
