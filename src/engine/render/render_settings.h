#pragma once

#include "engine/math/color.h"

namespace Engine {

enum class FogMode { Off, Linear, Exponential, ExponentialSquared };

// Scene-wide look: distance fog and the ambient light used when the world
// has no Light. Fog blends towards `mFogColor` by the distance from the
// camera; additive surfaces fade out instead.
class RenderSettings {
 public:
  FogMode mFogMode = FogMode::Off;
  Color mFogColor{0.02f, 0.03f, 0.08f, 1.0f};
  float mFogDensity = 0.01f;  // exponential modes, per world unit
  float mFogStart = 50.0f;    // linear mode, world units
  float mFogEnd = 300.0f;
  Color mAmbientWithoutLight{0.6f, 0.6f, 0.6f, 1.0f};

  // The settings the renderer reads.
  static RenderSettings& Current();
  // Fraction of the surface colour kept at `distance` (1 = no fog).
  float FogVisibility(float distance) const;
};

}  // namespace Engine
