#pragma once

#include <initializer_list>
#include <vector>

#include "engine/math/color.h"

namespace Engine {

struct GradientKey {
  float time = 0.0f;  // 0..1
  Color color;
};

// Colour (with alpha) over a normalised time, interpolated linearly between
// keys and held beyond the first and last. No keys means white.
class ColorGradient {
 public:
  ColorGradient() = default;
  ColorGradient(std::initializer_list<GradientKey> keys);
  static ColorGradient Constant(Color color);
  static ColorGradient Linear(Color from, Color to);

  // Keys are kept sorted by time.
  void SetKeys(std::vector<GradientKey> keys);
  const std::vector<GradientKey>& Keys() const { return mKeys; }
  Color Evaluate(float t) const;

 private:
  std::vector<GradientKey> mKeys;
};

struct CurveKey {
  float time = 0.0f;
  float value = 0.0f;
};

// A piecewise linear function of a normalised time, held beyond the first
// and last key. No keys means 1.
class FloatCurve {
 public:
  FloatCurve() = default;
  FloatCurve(std::initializer_list<CurveKey> keys);
  static FloatCurve Constant(float value);
  static FloatCurve Linear(float from, float to);

  void SetKeys(std::vector<CurveKey> keys);
  const std::vector<CurveKey>& Keys() const { return mKeys; }
  float Evaluate(float t) const;

 private:
  std::vector<CurveKey> mKeys;
};

}  // namespace Engine
