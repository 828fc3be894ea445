#pragma once

#include <cstdint>

// Deterministic 2D value noise over the xz plane: equal arguments give equal
// values on every platform.
namespace Engine::Noise {

// A pseudo-random value in [-1, 1] for lattice point (x, z).
float Hash(int x, int z, uint32_t seed);
// Lattice values blended smoothly between integer points; in [-1, 1].
float Value(float x, float z, uint32_t seed);
// Five octaves of Value, each at about twice the frequency and half the
// amplitude of the one before; about [-1, 1]. `ridged` folds every octave
// into sharp crests.
float Fbm(float x, float z, uint32_t seed, bool ridged);

}  // namespace Engine::Noise
