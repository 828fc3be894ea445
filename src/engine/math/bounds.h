#pragma once

#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace Engine {

// Axis-aligned box given by its centre and half-size (extents). Faces count as inside.
struct Bounds {
  Vector3 center;
  Vector3 extents;

  constexpr Bounds() = default;
  // Takes the full size, as engines do; extents are half of it.
  constexpr Bounds(Vector3 center, Vector3 size) : center(center), extents(size * 0.5f) {}

  constexpr Vector3 Size() const { return extents * 2.0f; }
  constexpr Vector3 Min() const { return center - extents; }
  constexpr Vector3 Max() const { return center + extents; }
  void SetMinMax(Vector3 min, Vector3 max);

  bool Contains(Vector3 point) const;
  // Grows the box just enough to hold point (or other).
  void Encapsulate(Vector3 point);
  void Encapsulate(const Bounds& other);
  // Grows the size by amount on every axis.
  void Expand(float amount);
  bool Intersects(const Bounds& other) const;
  // True when the ray hits the box; distance is along the ray to the entry point, 0 when the
  // origin is inside. distance is left alone on a miss.
  bool IntersectRay(const Ray& ray, float& distance) const;
  bool IntersectRay(const Ray& ray) const;
  // Point of the box nearest to point (point itself when inside).
  Vector3 ClosestPoint(Vector3 point) const;
  // Squared distance from point to the box, 0 inside.
  float SqrDistance(Vector3 point) const;
};

}  // namespace Engine
