/*
 * Holds the one shared settings object and turns a distance into the share of surface colour that
 * fog leaves.
 */
#include "engine/render/render_settings.h"

#include <algorithm>
#include <cmath>

namespace Engine {

RenderSettings& RenderSettings::Current() {
  static RenderSettings settings;
  return settings;
}

float RenderSettings::FogVisibility(float distance) const {
  switch (mFogMode) {
    case FogMode::Off:
      return 1.0f;
    case FogMode::Linear: {
      const float span = mFogEnd - mFogStart;
      // A zero or reversed range becomes a hard edge at mFogStart instead of a division by zero.
      if (span <= 0.0f) {
        return distance < mFogStart ? 1.0f : 0.0f;
      }
      // With 50 to 300, distance 175 gives 125 / 250 = 0.5.
      return std::clamp((mFogEnd - distance) / span, 0.0f, 1.0f);
    }
    case FogMode::Exponential:
      return std::clamp(std::exp(-mFogDensity * distance), 0.0f, 1.0f);
    case FogMode::ExponentialSquared: {
      const float d = mFogDensity * distance;
      return std::clamp(std::exp(-d * d), 0.0f, 1.0f);
    }
  }
  return 1.0f;
}

}  // namespace Engine
