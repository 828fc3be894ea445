/*
 * Provides 2D vector arithmetic, interpolation, angles and length limits as small value operations
 * with no shared state. The operators are defined after the struct and before the longer method
 * bodies, which rely on them. Most length-dependent methods work from SqrMagnitude and take a root
 * only when they need the actual length.
 */
#pragma once

#include "engine/math/mathf.h"

namespace Engine {

// 2D vector value type. Equality is approximate: squared distance below 1e-10.
struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float x, float y) : x(x), y(y) {}

  static constexpr Vector2 Zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 One() { return {1.0f, 1.0f}; }
  static constexpr Vector2 Up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 Down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 Left() { return {-1.0f, 0.0f}; }
  static constexpr Vector2 Right() { return {1.0f, 0.0f}; }

  // Index 0 is x; any other index reads y.
  constexpr float operator[](int i) const { return i == 0 ? x : y; }
  // Writing through any index other than 0 changes y, so a bad index is not detected.
  constexpr float& operator[](int i) { return i == 0 ? x : y; }

  constexpr float SqrMagnitude() const { return x * x + y * y; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Unit vector, or zero when the magnitude is not above 1e-5.
  Vector2 Normalized() const;
  void Normalize() { *this = Normalized(); }

  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b);
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t);
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float max_distance_delta);
  // Unsigned angle in degrees, [0, 180]; 0 when either vector is (nearly) zero.
  static float Angle(Vector2 from, Vector2 to);
  // Angle in degrees, positive when to lies counter-clockwise of from.
  static float SignedAngle(Vector2 from, Vector2 to);
  static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  // Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
  // Together with Max it yields the corners of the box around two points.
  static constexpr Vector2 Min(Vector2 a, Vector2 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
  }
  static constexpr Vector2 Max(Vector2 a, Vector2 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
  }
  static Vector2 ClampMagnitude(Vector2 v, float max_length);
  // v turned 90 degrees counter-clockwise.
  static constexpr Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }
  static Vector2 Reflect(Vector2 direction, Vector2 normal);

  constexpr Vector2& operator+=(Vector2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vector2& operator-=(Vector2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr Vector2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  // s must not be zero; the division is unguarded and would give infinities or NaN.
  constexpr Vector2& operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
  }
};

constexpr Vector2 operator+(Vector2 a, Vector2 b) {
  return {a.x + b.x, a.y + b.y};
}
constexpr Vector2 operator-(Vector2 a, Vector2 b) {
  return {a.x - b.x, a.y - b.y};
}
constexpr Vector2 operator-(Vector2 v) {
  return {-v.x, -v.y};
}
constexpr Vector2 operator*(Vector2 v, float s) {
  return {v.x * s, v.y * s};
}
constexpr Vector2 operator*(float s, Vector2 v) {
  return {v.x * s, v.y * s};
}
// Component-wise product, as Scale.
constexpr Vector2 operator*(Vector2 a, Vector2 b) {
  return Vector2::Scale(a, b);
}
constexpr Vector2 operator/(Vector2 v, float s) {
  return {v.x / s, v.y / s};
}
// The tolerance is a fixed distance of about 1e-5 whatever the size of the vectors. It is not
// transitive, as a may equal b and b equal c while a differs from c, so it does not suit hashing
// or exact lookup.
constexpr bool operator==(Vector2 a, Vector2 b) {
  return (a - b).SqrMagnitude() < 1e-10f;
}

inline Vector2 Vector2::Normalized() const {
  float magnitude = Magnitude();
  // The threshold avoids division by zero and keeps rounding noise from becoming a full-length
  // direction.
  if (magnitude > 1e-5f)
    return *this / magnitude;
  return Zero();
}

inline float Vector2::Distance(Vector2 a, Vector2 b) {
  return (a - b).Magnitude();
}

inline Vector2 Vector2::LerpUnclamped(Vector2 a, Vector2 b, float t) {
  // Values of t outside [0, 1] continue along the line. At t = 1 rounding may leave the result
  // slightly off b.
  return a + (b - a) * t;
}

inline Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float max_distance_delta) {
  Vector2 to_target = target - current;
  float sqr_distance = to_target.SqrMagnitude();
  // The first test prevents a division by zero below. The sign test is needed because squaring
  // would make a negative step look like a positive one and snap to the target.
  if (sqr_distance == 0.0f ||
      (max_distance_delta >= 0.0f && sqr_distance <= max_distance_delta * max_distance_delta)) {
    return target;
  }
  // From (0, 0) towards (3, 4) with a step of 2, the distance is 5 and the result (1.2, 1.6). A
  // negative step moves away from the target.
  return current + to_target / std::sqrt(sqr_distance) * max_distance_delta;
}

inline float Vector2::Angle(Vector2 from, Vector2 to) {
  float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
  if (denominator < 1e-15f)
    return 0.0f;
  // Rounding can take the quotient just outside [-1, 1], where acos returns NaN. For (1, 0) and
  // (1, 1) it is 0.7071, giving 45 degrees.
  float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(cosine) * Mathf::Rad2Deg;
}

inline float Vector2::SignedAngle(Vector2 from, Vector2 to) {
  // The sign of this product tells the side: (1, 0) to (0, 1) gives 1 and so +90, and the reverse
  // gives -90.
  float cross = from.x * to.y - from.y * to.x;
  return Angle(from, to) * Mathf::Sign(cross);
}

inline Vector2 Vector2::ClampMagnitude(Vector2 v, float max_length) {
  float sqr = v.SqrMagnitude();
  if (sqr <= max_length * max_length)
    return v;
  // A vector (3, 4) limited to 2 becomes (1.2, 1.6). Max keeps a negative limit from reversing the
  // direction here.
  return v / std::sqrt(sqr) * Mathf::Max(max_length, 0.0f);
}

// The normal must be unit length, or the part removed is scaled wrongly. Direction (1, -1) on
// normal (0, 1) has dot -1 and reflects to (1, 1).
inline Vector2 Vector2::Reflect(Vector2 direction, Vector2 normal) {
  return direction - 2.0f * Dot(normal, direction) * normal;
}

}  // namespace Engine
