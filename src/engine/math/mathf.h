#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// Scalar helpers with the usual component-engine semantics. Angles are in degrees unless a name
// says Rad.
namespace Engine::Mathf {

inline constexpr float PI = 3.14159265f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// Smallest positive (denormal) float, as engines define it.
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

template <typename T>
constexpr T Min(T a, T b) {
  return a < b ? a : b;
}

template <typename T>
constexpr T Max(T a, T b) {
  return a > b ? a : b;
}

template <typename T>
constexpr T Clamp(T value, T min, T max) {
  if (value < min)
    return min;
  if (value > max)
    return max;
  return value;
}

constexpr float Clamp01(float value) {
  return Clamp(value, 0.0f, 1.0f);
}

inline float Abs(float f) {
  return std::fabs(f);
}
inline float Sqrt(float f) {
  return std::sqrt(f);
}
inline float Floor(float f) {
  return std::floor(f);
}
inline float Ceil(float f) {
  return std::ceil(f);
}
// Halves round to even, as engines do.
inline float Round(float f) {
  return std::nearbyint(f);
}
inline int FloorToInt(float f) {
  return static_cast<int>(std::floor(f));
}
inline int CeilToInt(float f) {
  return static_cast<int>(std::ceil(f));
}
inline int RoundToInt(float f) {
  return static_cast<int>(std::nearbyint(f));
}

// 1 for zero and positive values, -1 for negative ones.
constexpr float Sign(float f) {
  return f >= 0.0f ? 1.0f : -1.0f;
}

constexpr float LerpUnclamped(float a, float b, float t) {
  return a + (b - a) * t;
}
constexpr float Lerp(float a, float b, float t) {
  return LerpUnclamped(a, b, Clamp01(t));
}

// Fraction of value between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float InverseLerp(float a, float b, float value) {
  if (a == b)
    return 0.0f;
  return Clamp01((value - a) / (b - a));
}

inline bool Approximately(float a, float b) {
  return Abs(b - a) < Max(1e-6f * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

inline float MoveTowards(float current, float target, float max_delta) {
  if (Abs(target - current) <= max_delta)
    return target;
  return current + Sign(target - current) * max_delta;
}

// t wrapped into [0, length]; 0 for a non-positive length.
inline float Repeat(float t, float length) {
  if (!(length > 0.0f))
    return 0.0f;
  return Clamp(t - Floor(t / length) * length, 0.0f, length);
}

// t bounced between 0 and length.
inline float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - Abs(t - length);
}

// Shortest difference between two angles, in (-180, 180].
inline float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f)
    delta -= 360.0f;
  return delta;
}

inline float LerpAngle(float a, float b, float t) {
  return a + DeltaAngle(a, b) * Clamp01(t);
}

inline float MoveTowardsAngle(float current, float target, float max_delta) {
  float delta = DeltaAngle(current, target);
  if (-max_delta < delta && delta < max_delta)
    return target;
  return MoveTowards(current, current + delta, max_delta);
}

inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

// The shader smoothstep: 0 at or below edge0, 1 at or above edge1, a cubic ease between.
inline float SmoothEdge(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Critically damped spring towards target (smooth_time ~ time to reach it, seconds). velocity is
// the caller's state, updated in place. Never overshoots. A non-positive delta_time changes
// nothing.
inline float SmoothDamp(float current, float target, float& velocity, float smooth_time,
                        float max_speed, float delta_time) {
  if (!(delta_time > 0.0f))
    return current;
  smooth_time = Max(0.0001f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * delta_time;
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

  float original_target = target;
  float max_change = max_speed * smooth_time;
  float change = Clamp(current - target, -max_change, max_change);
  target = current - change;

  float temp = (velocity + omega * change) * delta_time;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;

  if ((original_target - current > 0.0f) == (output > original_target)) {
    output = original_target;
    velocity = 0.0f;
  }
  return output;
}

}  // namespace Engine::Mathf
