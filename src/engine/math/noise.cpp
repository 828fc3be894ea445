/*
 * Mixes the bits of integer lattice points into pseudo-random numbers, blends the four corners of
 * a cell and sums five such layers. Fbm calls Value, which calls Hash, and no state is kept
 * between calls.
 */
#include "engine/math/noise.h"

#include <cmath>

#include "engine/math/mathf.h"

namespace Engine::Noise {

float Hash(int x, int z, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(z) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff) * 2.0f - 1.0f;
}

float Value(float x, float z, uint32_t seed) {
  // Floor, unlike a plain cast, rounds down below zero too: x = -0.25 falls in cell -1 at offset
  // 0.75.
  const float fx = std::floor(x);
  const float fz = std::floor(z);
  const int ix = static_cast<int>(fx);
  const int iz = static_cast<int>(fz);
  const float tx = Mathf::SmoothEdge(0, 1, x - fx);
  const float tz = Mathf::SmoothEdge(0, 1, z - fz);
  const float a = Hash(ix, iz, seed);
  const float b = Hash(ix + 1, iz, seed);
  const float c = Hash(ix, iz + 1, seed);
  const float d = Hash(ix + 1, iz + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * tz;
}

float Fbm(float x, float z, uint32_t seed, bool ridged) {
  float sum = 0;
  float amp = 0.5f;
  float freq = 1.0f;
  for (int o = 0; o < 5; ++o) {
    float n = Value(x * freq, z * freq, seed + static_cast<uint32_t>(o) * 101u);
    if (ridged) {
      // Zero crossings become crests: n = 0 gives 1, while n = -1 or 1 gives -1.
      n = 1.0f - 2.0f * std::abs(n);
    }
    sum += n * amp;
    freq *= 2.03f;
    amp *= 0.5f;
  }
  return sum;
}

}  // namespace Engine::Noise
