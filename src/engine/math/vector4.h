/*
 * Provides a header-only vector of four floats with componentwise arithmetic, dot product, length
 * and linear interpolation. Arithmetic returns new values, while the non-const index operator
 * hands out a reference into the vector itself.
 */
#pragma once

#include "engine/math/vector3.h"

namespace Engine {

// 4D vector value type, mainly homogeneous coordinates and matrix rows/columns.
// Equality is approximate: squared distance below 1e-10.
struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
  // By the usual homogeneous convention w is 1 for a point, which a matrix can translate, and 0
  // for a direction, which it cannot.
  constexpr Vector4(Vector3 v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}
  // Drops w.
  constexpr Vector3 ToVector3() const { return {x, y, z}; }

  static constexpr Vector4 Zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 One() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

  // Index 0..2 are x, y, z; any other index reads w.
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

  constexpr float SqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Unit vector, or zero when the magnitude is not above 1e-5.
  Vector4 Normalized() const;

  static constexpr float Dot(Vector4 a, Vector4 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // A t outside 0 to 1 extrapolates: from x = 2 to x = 4, t = 1.5 gives 5.
  static constexpr Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
  }
  static constexpr Vector4 Lerp(Vector4 a, Vector4 b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
};

constexpr Vector4 operator+(Vector4 a, Vector4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Vector4 operator-(Vector4 a, Vector4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Vector4 operator-(Vector4 v) {
  return {-v.x, -v.y, -v.z, -v.w};
}
constexpr Vector4 operator*(Vector4 v, float s) {
  return {v.x * s, v.y * s, v.z * s, v.w * s};
}
constexpr Vector4 operator*(float s, Vector4 v) {
  return v * s;
}
constexpr Vector4 operator/(Vector4 v, float s) {
  return {v.x / s, v.y / s, v.z / s, v.w / s};
}
// Not transitive: two vectors that both equal a third may still differ from each other, so this
// does not suit hashing or sorted lookups.
constexpr bool operator==(Vector4 a, Vector4 b) {
  return (a - b).SqrMagnitude() < 1e-10f;
}

// Defined down here because the division operator it uses is declared after the struct.
inline Vector4 Vector4::Normalized() const {
  float magnitude = Magnitude();
  if (magnitude > 1e-5f)
    return *this / magnitude;
  return Zero();
}

}  // namespace Engine
