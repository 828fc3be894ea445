/*
 * Builds planes, intersects rays with them and culls boxes against a frustum.
 * CalculateFrustumPlanes derives inward-facing planes from the clip matrix, and TestPlanesAABB
 * then rejects a box as soon as one plane has it wholly outside.
 */
#include "engine/math/plane.h"

namespace Engine {

namespace {

// Plane a*x + b*y + c*z + d >= 0 from one row combination of the clip matrix, normalised.
Plane FromCoefficients(Vector4 coefficients) {
  Vector3 normal = coefficients.ToVector3();
  float length = normal.Magnitude();
  if (length < 1e-12f)
    return Plane(Vector3::Zero(), 0.0f);
  // The constructor rescales only the normal, so w is divided here: (0, 2, 0, -4) becomes normal
  // (0, 1, 0), distance -2.
  return Plane(normal / length, coefficients.w / length);
}

}  // namespace

Plane::Plane(Vector3 normal, float distance) : normal(normal.Normalized()), distance(distance) {}

// Here this->normal is the member, already normalised because it is declared before distance.
Plane::Plane(Vector3 normal, Vector3 point)
    : normal(normal.Normalized()), distance(-Vector3::Dot(this->normal, point)) {}

Plane::Plane(Vector3 a, Vector3 b, Vector3 c)
    : normal(Vector3::Cross(b - a, c - a).Normalized()), distance(-Vector3::Dot(this->normal, a)) {}

bool Plane::Raycast(const Ray& ray, float& enter) const {
  float along = Vector3::Dot(ray.direction, normal);
  float height = GetDistanceToPoint(ray.origin);
  if (std::fabs(along) < 1e-12f) {
    enter = 0.0f;
    return false;
  }
  enter = -height / along;
  // An origin on the plane gives false, and a plane behind it leaves enter negative.
  return enter > 0.0f;
}

std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& world_to_clip) {
  Vector4 x = world_to_clip.GetRow(0);
  Vector4 y = world_to_clip.GetRow(1);
  Vector4 z = world_to_clip.GetRow(2);
  Vector4 w = world_to_clip.GetRow(3);
  // The clip rule -w <= x is the same as w + x >= 0, hence each sum or difference of rows.
  return {FromCoefficients(w + x), FromCoefficients(w - x), FromCoefficients(w + y),
          FromCoefficients(w - y), FromCoefficients(w + z), FromCoefficients(w - z)};
}

bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds) {
  for (const Plane& plane : planes) {
    // Distance of the box corner furthest along the normal.
    Vector3 n = plane.normal;
    float reach = std::fabs(n.x) * bounds.extents.x + std::fabs(n.y) * bounds.extents.y +
                  std::fabs(n.z) * bounds.extents.z;
    if (plane.GetDistanceToPoint(bounds.center) + reach < 0.0f)
      return false;
  }
  return true;
}

}  // namespace Engine
