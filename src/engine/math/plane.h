#pragma once

#include <array>

#include "engine/math/bounds.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace Engine {

// Plane of points p with Dot(normal, p) + distance == 0; normal is unit length (zero for a
// degenerate construction). The positive side is the one the normal points to.
struct Plane {
  Vector3 normal = Vector3::Up();
  float distance = 0.0f;

  constexpr Plane() = default;
  Plane(Vector3 normal, float distance);
  Plane(Vector3 normal, Vector3 point);
  // Through three points; the normal follows Cross(b - a, c - a).
  Plane(Vector3 a, Vector3 b, Vector3 c);

  float GetDistanceToPoint(Vector3 point) const { return Vector3::Dot(normal, point) + distance; }
  bool GetSide(Vector3 point) const { return GetDistanceToPoint(point) > 0.0f; }
  Vector3 ClosestPointOnPlane(Vector3 point) const {
    return point - normal * GetDistanceToPoint(point);
  }
  // True when the ray meets the plane ahead of its origin; enter is the distance along the ray
  // (0 for a ray parallel to the plane).
  bool Raycast(const Ray& ray, float& enter) const;
};

// The six planes of a frustum, normals pointing inwards, in the order left, right, bottom, top,
// near, far, from a world-to-clip matrix with OpenGL clip conventions (-w <= x, y, z <= w), such as
// Perspective(...) * view.
std::array<Plane, 6> CalculateFrustumPlanes(const Matrix4x4& world_to_clip);

// False only when the box lies entirely on the outer side of some plane (conservative: a box
// near a frustum corner may pass although it is outside).
bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);

}  // namespace Engine
