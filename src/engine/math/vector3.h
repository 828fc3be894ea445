#pragma once

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"

namespace Engine {

// 3D vector value type in left-handed coordinates: +x right, +y up, +z forward.
// Equality is approximate: squared distance below 1e-10.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x, float y, float z = 0.0f) : x(x), y(y), z(z) {}
  // Widening from 2D sets z to 0.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}
  // Narrowing to 2D drops z.
  constexpr explicit operator Vector2() const { return {x, y}; }
  constexpr Vector2 ToVector2() const { return {x, y}; }

  static constexpr Vector3 Zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 One() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 Forward() { return {0.0f, 0.0f, 1.0f}; }
  static constexpr Vector3 Back() { return {0.0f, 0.0f, -1.0f}; }
  static constexpr Vector3 Up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 Down() { return {0.0f, -1.0f, 0.0f}; }
  static constexpr Vector3 Left() { return {-1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 Right() { return {1.0f, 0.0f, 0.0f}; }

  // Index 0 is x, 1 is y; any other index reads z.
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  // Unit vector, or zero when the magnitude is not above 1e-5.
  Vector3 Normalized() const;
  void Normalize() { *this = Normalized(); }

  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Left-handed convention: Cross(Right, Up) == Forward.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b);
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t);
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  // Direction turns by t of the angle between a and b; magnitude is lerped linearly.
  static Vector3 Slerp(Vector3 a, Vector3 b, float t);
  static Vector3 SlerpUnclamped(Vector3 a, Vector3 b, float t);
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float max_distance_delta);
  // Turns current towards target by at most max_radians_delta (negative turns away, up to
  // opposite) and moves its magnitude by at most max_magnitude_delta.
  static Vector3 RotateTowards(Vector3 current, Vector3 target, float max_radians_delta,
                               float max_magnitude_delta);
  // Unsigned angle in degrees, [0, 180]; 0 when either vector is (nearly) zero.
  static float Angle(Vector3 from, Vector3 to);
  // Angle in degrees, positive when the turn from -> to is a positive rotation about axis (the
  // way Quaternion::AngleAxis(angle, axis) turns), e.g. SignedAngle(Forward, Right, Up) == 90.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis);
  static Vector3 Project(Vector3 v, Vector3 on_normal);
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 plane_normal);
  static Vector3 Reflect(Vector3 direction, Vector3 normal);
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr Vector3 Min(Vector3 a, Vector3 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static constexpr Vector3 Max(Vector3 a, Vector3 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  static Vector3 ClampMagnitude(Vector3 v, float max_length);
  // Vector form of Mathf::SmoothDamp; the step is limited to max_speed * smooth_time.
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smooth_time,
                            float max_speed, float delta_time);

  constexpr Vector3& operator+=(Vector3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector3& operator-=(Vector3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  constexpr Vector3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }
};

constexpr Vector3 operator+(Vector3 a, Vector3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(Vector3 a, Vector3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(Vector3 v) {
  return {-v.x, -v.y, -v.z};
}
constexpr Vector3 operator*(Vector3 v, float s) {
  return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3 operator*(float s, Vector3 v) {
  return {v.x * s, v.y * s, v.z * s};
}
constexpr Vector3 operator/(Vector3 v, float s) {
  return {v.x / s, v.y / s, v.z / s};
}
constexpr bool operator==(Vector3 a, Vector3 b) {
  return (a - b).SqrMagnitude() < 1e-10f;
}

inline Vector3 Vector3::Normalized() const {
  float magnitude = Magnitude();
  if (magnitude > 1e-5f)
    return *this / magnitude;
  return Zero();
}

inline float Vector3::Distance(Vector3 a, Vector3 b) {
  return (a - b).Magnitude();
}

inline Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) {
  return a + (b - a) * t;
}

inline Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

}  // namespace Engine
