/*
 * Evaluates piecewise linear colours and floats over time from sorted key lists. The gradient and
 * the curve share one key search and differ only in key type, blend function and the value
 * returned when there are no keys. Setting keys filters and sorts them, which the binary search in
 * evaluation relies on.
 */
#include "engine/render/gradient.h"

#include <algorithm>
#include <cmath>

namespace Engine {
namespace {

template <class Key, class Value, class Lerp>
Value EvaluateKeys(const std::vector<Key>& keys, float t, Value empty, Value (*get)(const Key&),
                   Lerp lerp) {
  if (keys.empty()) {
    return empty;
  }
  if (std::isnan(t) || t <= keys.front().time) {
    return get(keys.front());
  }
  if (t >= keys.back().time) {
    return get(keys.back());
  }
  // The checks above leave t strictly between the first and last time, so upper is never begin or
  // end and both neighbours exist. With keys at 0 and 0.5, t = 0.125 gives f = 0.25.
  auto upper = std::upper_bound(keys.begin(), keys.end(), t,
                                [](float value, const Key& k) { return value < k.time; });
  const Key& b = *upper;
  const Key& a = *(upper - 1);
  const float span = b.time - a.time;
  const float f = span > 0.0f ? (t - a.time) / span : 1.0f;
  return lerp(get(a), get(b), f);
}

Color KeyColor(const GradientKey& k) {
  return k.color;
}
float KeyValue(const CurveKey& k) {
  return k.value;
}

template <class Key>
void SortKeys(std::vector<Key>& keys) {
  // A NaN time would break the ordering the sort needs. The stable sort keeps keys of equal time
  // in the order given, so two keys at one time make a step.
  std::erase_if(keys, [](const Key& k) { return !std::isfinite(k.time); });
  std::stable_sort(keys.begin(), keys.end(),
                   [](const Key& a, const Key& b) { return a.time < b.time; });
}

}  // namespace

ColorGradient::ColorGradient(std::initializer_list<GradientKey> keys) {
  SetKeys(std::vector<GradientKey>(keys));
}

ColorGradient ColorGradient::Constant(Color color) {
  return ColorGradient({{0.0f, color}});
}

ColorGradient ColorGradient::Linear(Color from, Color to) {
  return ColorGradient({{0.0f, from}, {1.0f, to}});
}

void ColorGradient::SetKeys(std::vector<GradientKey> keys) {
  SortKeys(keys);
  mKeys = std::move(keys);
}

Color ColorGradient::Evaluate(float t) const {
  return EvaluateKeys(mKeys, t, Color::White(), &KeyColor,
                      [](Color a, Color b, float f) { return Color::LerpUnclamped(a, b, f); });
}

FloatCurve::FloatCurve(std::initializer_list<CurveKey> keys) {
  SetKeys(std::vector<CurveKey>(keys));
}

FloatCurve FloatCurve::Constant(float value) {
  return FloatCurve({{0.0f, value}});
}

FloatCurve FloatCurve::Linear(float from, float to) {
  return FloatCurve({{0.0f, from}, {1.0f, to}});
}

void FloatCurve::SetKeys(std::vector<CurveKey> keys) {
  SortKeys(keys);
  mKeys = std::move(keys);
}

float FloatCurve::Evaluate(float t) const {
  return EvaluateKeys(mKeys, t, 1.0f, &KeyValue,
                      [](float a, float b, float f) { return a + (b - a) * f; });
}

}  // namespace Engine
