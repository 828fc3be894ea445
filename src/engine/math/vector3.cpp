/*
 * Interpolates, turns, projects, reflects and damps 3D vectors. SlerpUnclamped and RotateTowards
 * split each input into a length and a unit direction, turn the direction with a shared helper and
 * scale the result by a length moved on its own; if either input is too short to have a direction,
 * they fall back to straight-line movement. No state is kept here between calls: SmoothDamp stores
 * its velocity in a variable that the caller owns and passes back on the next step.
 */
#include "engine/math/vector3.h"

namespace Engine {

namespace {

constexpr float kMinLength = 1e-5f;

// Any unit vector perpendicular to the unit vector v.
Vector3 AnyPerpendicular(Vector3 v) {
  Vector3 axis = Vector3::Cross(v, Vector3::Right());
  // The first cross product vanishes when v lies along the x axis; Up is then at a right angle to
  // v, so the second one cannot vanish too.
  if (axis.SqrMagnitude() < 1e-6f)
    axis = Vector3::Cross(v, Vector3::Up());
  return axis.Normalized();
}

// Unit vector a turned by angle_rad towards unit vector b in their common plane.
Vector3 TurnTowards(Vector3 a, Vector3 b, float angle_rad) {
  float cosine = Mathf::Clamp(Vector3::Dot(a, b), -1.0f, 1.0f);
  Vector3 side = b - a * cosine;
  // Parallel inputs define no plane. For opposite ones any perpendicular will do, so a half turn
  // still has a path.
  if (side.SqrMagnitude() < 1e-12f) {
    if (cosine > 0.0f)
      return a;
    side = AnyPerpendicular(a);
  } else {
    side = side.Normalized();
  }
  return a * std::cos(angle_rad) + side * std::sin(angle_rad);
}

}  // namespace

Vector3 Vector3::SlerpUnclamped(Vector3 a, Vector3 b, float t) {
  float length_a = a.Magnitude();
  float length_b = b.Magnitude();
  if (length_a < kMinLength || length_b < kMinLength)
    return LerpUnclamped(a, b, t);

  Vector3 dir_a = a / length_a;
  Vector3 dir_b = b / length_b;
  // Rounding can push the dot product slightly past 1, where acos returns NaN, hence the clamp.
  float angle = std::acos(Mathf::Clamp(Dot(dir_a, dir_b), -1.0f, 1.0f));
  Vector3 direction = TurnTowards(dir_a, dir_b, angle * t);
  return direction * Mathf::LerpUnclamped(length_a, length_b, t);
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float max_distance_delta) {
  Vector3 to_target = target - current;
  float sqr_distance = to_target.SqrMagnitude();
  // The zero test comes first because a negative step, which moves away from the target, would
  // otherwise divide by zero below.
  if (sqr_distance == 0.0f ||
      (max_distance_delta >= 0.0f && sqr_distance <= max_distance_delta * max_distance_delta)) {
    return target;
  }
  return current + to_target / std::sqrt(sqr_distance) * max_distance_delta;
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float max_radians_delta,
                               float max_magnitude_delta) {
  float length_a = current.Magnitude();
  float length_b = target.Magnitude();
  if (length_a < kMinLength || length_b < kMinLength) {
    return MoveTowards(current, target, max_magnitude_delta);
  }

  Vector3 dir_a = current / length_a;
  Vector3 dir_b = target / length_b;
  float angle = std::acos(Mathf::Clamp(Dot(dir_a, dir_b), -1.0f, 1.0f));
  // Positive steps stop at the target, negative ones at the opposite direction.
  float step = Mathf::Clamp(max_radians_delta, angle - Mathf::PI, angle);
  Vector3 direction = TurnTowards(dir_a, dir_b, step);
  return direction * Mathf::MoveTowards(length_a, length_b, max_magnitude_delta);
}

float Vector3::Angle(Vector3 from, Vector3 to) {
  float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
  if (denominator < 1e-15f)
    return 0.0f;
  float cosine = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(cosine) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
  return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::Project(Vector3 v, Vector3 on_normal) {
  // Dividing by the squared length means on_normal need not be a unit vector.
  float sqr = Dot(on_normal, on_normal);
  if (sqr < 1e-15f)
    return Zero();
  return on_normal * (Dot(v, on_normal) / sqr);
}

Vector3 Vector3::ProjectOnPlane(Vector3 v, Vector3 plane_normal) {
  return v - Project(v, plane_normal);
}

Vector3 Vector3::Reflect(Vector3 direction, Vector3 normal) {
  // A true mirror image needs a unit normal: (1, -1, 0) against (0, 1, 0) has a dot product of -1
  // and becomes (1, 1, 0).
  return direction - 2.0f * Dot(normal, direction) * normal;
}

Vector3 Vector3::ClampMagnitude(Vector3 v, float max_length) {
  float sqr = v.SqrMagnitude();
  if (sqr <= max_length * max_length)
    return v;
  return v / std::sqrt(sqr) * Mathf::Max(max_length, 0.0f);
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smooth_time,
                            float max_speed, float delta_time) {
  // Written as a negation so that a NaN time step is rejected too; velocity then stays as it was.
  if (!(delta_time > 0.0f))
    return current;
  smooth_time = Mathf::Max(0.0001f, smooth_time);
  float omega = 2.0f / smooth_time;
  float x = omega * delta_time;
  // Approximates exp(-x) and stays between 0 and 1 for positive x.
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

  Vector3 original_target = target;
  Vector3 change = ClampMagnitude(current - target, max_speed * smooth_time);
  // Chasing this nearer point limits the speed; the real target is kept for the overshoot test.
  target = current - change;

  Vector3 temp = (velocity + omega * change) * delta_time;
  velocity = (velocity - omega * temp) * decay;
  Vector3 output = target + (change + temp) * decay;

  // Stop at the target instead of passing it.
  if (Dot(original_target - current, output - original_target) > 0.0f) {
    output = original_target;
    velocity = Zero();
  }
  return output;
}

}  // namespace Engine
