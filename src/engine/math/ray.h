#pragma once

#include "engine/math/vector3.h"

namespace Engine {

// Half-line from origin along a unit direction (a zero direction stays zero).
struct Ray {
  Vector3 origin;
  Vector3 direction = Vector3::Forward();

  constexpr Ray() = default;
  Ray(Vector3 origin, Vector3 direction) : origin(origin), direction(direction.Normalized()) {}

  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

}  // namespace Engine
