#pragma once

#include <cstdint>

#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {

// Seedable pseudo-random generator (xoshiro128** seeded through splitmix32). A given seed gives
// the same sequence on every platform and standard library: only integer arithmetic and exactly
// rounded float operations (+, *, /, sqrt) are used.
//
// Use an instance where a reproducible stream is needed (a seeded mission), or the shared one:
//   Random::InitState(42);            // seeds the shared generator
//   float roll = Random::Global().Value();
// The shared generator starts from a nondeterministic seed. Not thread-safe; main thread only.
class Random {
 public:
  struct State {
    std::uint32_t s[4];

    constexpr bool operator==(const State&) const = default;
  };

  explicit Random(std::uint32_t seed);

  static Random& Global();
  // Seeds for looks alone (particle effects, generated names): drawing them leaves the shared
  // stream, and so what happens in a seeded mission, untouched.
  static Random& Cosmetic();
  // Seeds the shared generator, and the cosmetic one from the same seed.
  static void InitState(std::uint32_t seed);

  void Seed(std::uint32_t seed);
  // Saving and restoring the state replays the same draws.
  State GetState() const { return mState; }
  void SetState(const State& state);

  // Next raw 32-bit output.
  std::uint32_t NextUint();
  // Uniform in [0, 1], both ends included.
  float Value();
  // Uniform in [min, max], both ends included (either order).
  float Range(float min, float max);
  // Uniform integer in [min, max): max is excluded; min when max <= min.
  int Range(int min, int max);

  // Uniform in the unit ball / on the unit sphere / in the unit disc.
  Vector3 InsideUnitSphere();
  Vector3 OnUnitSphere();
  Vector2 InsideUnitCircle();
  // Uniformly distributed rotation.
  Quaternion RotationUniform();

 private:
  State mState;
};

}  // namespace Engine
