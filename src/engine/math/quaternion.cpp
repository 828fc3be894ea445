/*
 * Builds, converts, combines and interpolates rotations. Euler chains three AngleAxis turns, and
 * EulerAngles undoes them through the matrix from ToBasis. LookRotation derives three
 * perpendicular axes for FromBasis, or falls back to FromToRotation when up gives no sideways
 * direction. Slerp and RotateTowards go through SlerpUnclamped, which hands nearly equal rotations
 * to LerpUnclamped. Normalized supplies the common fallback of identity for near-zero input, while
 * the product, vector rotation and equality operators use their operands as given.
 */
#include "engine/math/quaternion.h"

namespace Engine {

namespace {

// Between unit quaternions the dot is the cosine of half the angle, so this is about 0.16 degrees
// of rotation; between the unit vectors in FromToRotation it is about 0.08 degrees.
constexpr float kDotEqual = 1.0f - 1e-6f;

Quaternion Scaled(Quaternion q, float s) {
  return {q.x * s, q.y * s, q.z * s, q.w * s};
}

Quaternion Added(Quaternion a, Quaternion b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}

// Rotation matrix rows of a unit quaternion; m[row][column].
struct Basis {
  float m[3][3];
};

Basis ToBasis(Quaternion q) {
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  return {{{1.0f - 2.0f * (yy + zz), 2.0f * (xy - wz), 2.0f * (xz + wy)},
           {2.0f * (xy + wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - wx)},
           {2.0f * (xz - wy), 2.0f * (yz + wx), 1.0f - 2.0f * (xx + yy)}}};
}

// Quaternion of an orthonormal basis given by its columns right, up, forward.
Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
  float m00 = r.x, m10 = r.y, m20 = r.z;
  float m01 = u.x, m11 = u.y, m21 = u.z;
  float m02 = f.x, m12 = f.y, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch takes its root from a component that is not close to zero, so dividing by s stays
  // accurate; s is four times that component. A half turn about Y has trace -1 and m11 = 1, so the
  // third case gives s = 4 and y = 1.
  if (trace > 0.0f) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

// Degrees wrapped into [0, 360).
float WrapDegrees(float degrees) {
  // Rounding can lift a tiny negative angle to exactly 360 when it is wrapped, so that result
  // becomes 0 to keep the range half-open.
  float wrapped = Mathf::Repeat(degrees, 360.0f);
  return wrapped >= 360.0f ? 0.0f : wrapped;
}

}  // namespace

Quaternion Quaternion::Euler(float x, float y, float z) {
  return AngleAxis(y, Vector3::Up()) * AngleAxis(x, Vector3::Right()) *
         AngleAxis(z, Vector3::Forward());
}

Quaternion Quaternion::Euler(Vector3 euler_degrees) {
  return Euler(euler_degrees.x, euler_degrees.y, euler_degrees.z);
}

Vector3 Quaternion::EulerAngles() const {
  // R = Ry * Rx * Rz: m[1][2] = -sin(x), m[0][2] / m[2][2] = tan(y), m[1][0] / m[1][1] = tan(z).
  Basis b = ToBasis(Normalized());
  // This root is the magnitude of cos(x), so x comes out between -90 and 90 before wrapping.
  // Euler(120, 0, 0) therefore reads back as the equivalent (60, 180, 180).
  float cos_x = std::sqrt(b.m[1][0] * b.m[1][0] + b.m[1][1] * b.m[1][1]);
  float x = std::atan2(-b.m[1][2], cos_x);
  float y = 0.0f;
  float z = 0.0f;
  if (cos_x > 1e-3f) {
    y = std::atan2(b.m[0][2], b.m[2][2]);
    z = std::atan2(b.m[1][0], b.m[1][1]);
  } else {
    // Gimbal lock: only y - z (or y + z) is defined; put all of it in y.
    y = std::atan2(-b.m[2][0], b.m[0][0]);
  }
  return {WrapDegrees(x * Mathf::Rad2Deg), WrapDegrees(y * Mathf::Rad2Deg),
          WrapDegrees(z * Mathf::Rad2Deg)};
}

Quaternion Quaternion::AngleAxis(float angle_degrees, Vector3 axis) {
  Vector3 unit = axis.Normalized();
  if (unit.SqrMagnitude() == 0.0f)
    return Identity();
  float half = angle_degrees * Mathf::Deg2Rad * 0.5f;
  float s = std::sin(half);
  return {unit.x * s, unit.y * s, unit.z * s, std::cos(half)};
}

void Quaternion::ToAngleAxis(float& angle_degrees, Vector3& axis) const {
  Quaternion q = Normalized();
  // Clamping keeps a w rounded just past 1 from making acos return NaN.
  float half = std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f));
  float s = std::sin(half);
  angle_degrees = 2.0f * half * Mathf::Rad2Deg;
  // Near a zero or full turn the vector part vanishes and gives no usable axis, so both are
  // reported as angle 0.
  if (std::fabs(s) < 1e-6f) {
    angle_degrees = 0.0f;
    axis = Vector3::Right();
    return;
  }
  axis = Vector3(q.x, q.y, q.z) / s;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0.0f)
    return Identity();

  Vector3 r = Vector3::Cross(up, f);
  // The cross product vanishes when up is zero or parallel to forward, and normalising it could
  // not yield a right axis.
  if (r.SqrMagnitude() < 1e-10f)
    return FromToRotation(Vector3::Forward(), f);
  r = r.Normalized();
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized();
  Vector3 b = to.Normalized();
  if (a.SqrMagnitude() == 0.0f || b.SqrMagnitude() == 0.0f)
    return Identity();

  float cosine = Vector3::Dot(a, b);
  if (cosine > kDotEqual)
    return Identity();
  if (cosine < -kDotEqual) {
    // Opposite directions leave the axis open, so any perpendicular one will do. Right fails when
    // a lies along X, and Up replaces it.
    Vector3 axis = Vector3::Cross(a, Vector3::Right());
    if (axis.SqrMagnitude() < 1e-6f)
      axis = Vector3::Cross(a, Vector3::Up());
    return AngleAxis(180.0f, axis);
  }
  Vector3 axis = Vector3::Cross(a, b);
  // The cross product has length sin(angle), and normalising it together with 1 + cos(angle)
  // yields the half-angle sine and cosine without trigonometry. At 90 degrees both parts are 1 and
  // become 0.7071. At 180 degrees both vanish, which is why that case is handled above.
  return Quaternion(axis.x, axis.y, axis.z, 1.0f + cosine).Normalized();
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float sqr = Dot(q, q);
  if (sqr < 1e-10f)
    return Identity();
  // Dividing by the squared length makes this a true inverse for non-unit input too.
  return {-q.x / sqr, -q.y / sqr, -q.z / sqr, q.w / sqr};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  // q and -q are the same rotation, so the sign of the dot is dropped.
  float dot = Mathf::Min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
  if (dot > kDotEqual)
    return 0.0f;
  return std::acos(dot) * 2.0f * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = a.Normalized();
  b = b.Normalized();
  float cosine = Dot(a, b);
  // Negating b keeps its rotation but selects the shorter arc.
  if (cosine < 0.0f) {
    b = Scaled(b, -1.0f);
    cosine = -cosine;
  }
  // Below about 1.8 degrees between the quaternions the sine nears zero, and the weights below
  // would divide by it.
  if (cosine > 0.9995f)
    return LerpUnclamped(a, b, t);

  float theta = std::acos(cosine);
  float sine = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / sine;
  float wb = std::sin(t * theta) / sine;
  return Added(Scaled(a, wa), Scaled(b, wb)).Normalized();
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  if (Dot(a, b) < 0.0f)
    b = Scaled(b, -1.0f);
  return Added(Scaled(a, 1.0f - t), Scaled(b, t)).Normalized();
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float max_degrees_delta) {
  float angle = Angle(from, to);
  if (angle == 0.0f)
    return to;
  // The cap prevents overshoot: 30 of 90 degrees gives t = 1/3. A negative delta gives a negative
  // t, which needs the unclamped version.
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, max_degrees_delta / angle));
}

Quaternion Quaternion::Normalized() const {
  float norm = std::sqrt(Dot(*this, *this));
  // The negated comparison also sends a NaN norm to identity.
  if (!(norm >= 1e-5f))
    return Identity();
  return Scaled(*this, 1.0f / norm);
}

Quaternion operator*(Quaternion a, Quaternion b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
      a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Needs a unit q. For 90 degrees about Y and v = (0, 0, 1), t is (1.414, 0, 0), and the three
// terms (0, 0, 1), (1, 0, 0) and (0, 0, -1) add up to (1, 0, 0).
Vector3 operator*(Quaternion q, Vector3 v) {
  Vector3 axis(q.x, q.y, q.z);
  Vector3 t = 2.0f * Vector3::Cross(axis, v);
  return v + q.w * t + Vector3::Cross(axis, t);
}

bool operator==(Quaternion a, Quaternion b) {
  return Quaternion::Dot(a, b) > kDotEqual;
}

}  // namespace Engine
