/*
 * Growth and hit tests for a box stored as centre and half-size. The tests work on the min and max
 * corners derived from those fields, and both Encapsulate overloads write new corners back through
 * SetMinMax. Comparisons include equality, so boxes that merely touch intersect.
 */
#include "engine/math/bounds.h"

#include <utility>

namespace Engine {

void Bounds::SetMinMax(Vector3 min, Vector3 max) {
  extents = (max - min) * 0.5f;
  // Needs the extents set just above: min 2 and max 6 give extents 2, then center 4.
  center = min + extents;
}

bool Bounds::Contains(Vector3 point) const {
  Vector3 min = Min(), max = Max();
  return point.x >= min.x && point.x <= max.x && point.y >= min.y && point.y <= max.y &&
         point.z >= min.z && point.z <= max.z;
}

void Bounds::Encapsulate(Vector3 point) {
  SetMinMax(Vector3::Min(Min(), point), Vector3::Max(Max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
  SetMinMax(Vector3::Min(Min(), other.Min()), Vector3::Max(Max(), other.Max()));
}

void Bounds::Expand(float amount) {
  // Both faces move, so each takes half: amount 2 shifts every face by 1.
  float half = amount * 0.5f;
  extents += Vector3(half, half, half);
}

bool Bounds::Intersects(const Bounds& other) const {
  Vector3 min = Min(), max = Max();
  Vector3 other_min = other.Min(), other_max = other.Max();
  return min.x <= other_max.x && max.x >= other_min.x && min.y <= other_max.y &&
         max.y >= other_min.y && min.z <= other_max.z && max.z >= other_min.z;
}

bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
  // Slab test: the ray is inside slab i for t in [near_i, far_i].
  Vector3 min = Min(), max = Max();
  // Starting at 0 cuts off the part behind the origin, so a box wholly behind it misses.
  float t_enter = 0.0f;
  float t_exit = Mathf::Infinity;
  for (int axis = 0; axis < 3; ++axis) {
    float origin = ray.origin[axis];
    float direction = ray.direction[axis];
    // A ray parallel to the slab would divide by almost zero, so only the origin's place between
    // the faces decides.
    if (std::fabs(direction) < 1e-12f) {
      if (origin < min[axis] || origin > max[axis])
        return false;
      continue;
    }
    float t0 = (min[axis] - origin) / direction;
    float t1 = (max[axis] - origin) / direction;
    // A negative direction meets the max face first: origin 5, direction -1 and slab 0 to 2 give 5
    // and 3, swapped to 3 and 5.
    if (t0 > t1)
      std::swap(t0, t1);
    t_enter = Mathf::Max(t_enter, t0);
    t_exit = Mathf::Min(t_exit, t1);
    if (t_enter > t_exit)
      return false;
  }
  distance = t_enter;
  return true;
}

bool Bounds::IntersectRay(const Ray& ray) const {
  float distance = 0.0f;
  return IntersectRay(ray, distance);
}

Vector3 Bounds::ClosestPoint(Vector3 point) const {
  Vector3 min = Min(), max = Max();
  return {Mathf::Clamp(point.x, min.x, max.x), Mathf::Clamp(point.y, min.y, max.y),
          Mathf::Clamp(point.z, min.z, max.z)};
}

float Bounds::SqrDistance(Vector3 point) const {
  return (ClosestPoint(point) - point).SqrMagnitude();
}

}  // namespace Engine
