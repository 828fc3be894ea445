#pragma once

#include "engine/math/vector3.h"

namespace Engine {

// Rotation as a unit quaternion (x, y, z vector part, w scalar part) in left-handed coordinates.
// Left-hand rule: a positive angle turns clockwise as seen from the tip of the axis looking back
// at the origin, so Euler(0, 90, 0) * Forward == Right (yaw right seen from above). Angles are
// degrees. Equality is approximate and sign-sensitive: Dot(a, b) > 1 - 1e-6.
struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

  static constexpr Quaternion Identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  // Rotation by z degrees about Z, then x about X, then y about Y (q = qy * qx * qz).
  static Quaternion Euler(float x, float y, float z);
  static Quaternion Euler(Vector3 euler_degrees);
  // Inverse of Euler, each angle in [0, 360). At +-90 degrees pitch the z angle is 0.
  Vector3 EulerAngles() const;

  // Identity for a (nearly) zero axis.
  static Quaternion AngleAxis(float angle_degrees, Vector3 axis);
  // angle_degrees in [0, 360]; axis is Right() for the identity.
  void ToAngleAxis(float& angle_degrees, Vector3& axis) const;
  // Rotation whose Forward is forward and whose Up lies in the plane of forward and up.
  // Identity for a zero forward; when up is parallel to forward, the shortest turn from Forward.
  static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::Up());
  // Shortest rotation taking from's direction onto to's; identity if either is zero.
  static Quaternion FromToRotation(Vector3 from, Vector3 to);

  static Quaternion Inverse(Quaternion q);
  static constexpr float Dot(Quaternion a, Quaternion b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  // Angle in degrees between two rotations, [0, 180].
  static float Angle(Quaternion a, Quaternion b);

  static Quaternion Slerp(Quaternion a, Quaternion b, float t);
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  // Component-wise interpolation along the shorter arc, normalised.
  static Quaternion Lerp(Quaternion a, Quaternion b, float t);
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
  // Turns from towards to by at most max_degrees_delta (negative turns away).
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float max_degrees_delta);

  // Unit quaternion, or identity when the norm is below 1e-5.
  Quaternion Normalized() const;
  void Normalize() { *this = Normalized(); }
  static Quaternion Normalize(Quaternion q) { return q.Normalized(); }
};

// Composition: (a * b) * v == a * (b * v), i.e. b is applied first.
Quaternion operator*(Quaternion a, Quaternion b);
// Rotates v by q.
Vector3 operator*(Quaternion q, Vector3 v);
bool operator==(Quaternion a, Quaternion b);

}  // namespace Engine
