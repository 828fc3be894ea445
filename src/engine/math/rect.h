#pragma once

#include "engine/math/vector2.h"

namespace Engine {

// Axis-aligned 2D rectangle: position (x, y) of its minimum corner plus size. A negative width or
// height makes an inverted rectangle whose Min and Max swap. Equality is exact.
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  constexpr Rect() = default;
  constexpr Rect(float x, float y, float width, float height)
      : x(x), y(y), width(width), height(height) {}
  constexpr Rect(Vector2 position, Vector2 size)
      : x(position.x), y(position.y), width(size.x), height(size.y) {}

  static constexpr Rect MinMaxRect(float x_min, float y_min, float x_max, float y_max) {
    return {x_min, y_min, x_max - x_min, y_max - y_min};
  }

  constexpr float XMin() const { return Mathf::Min(x, x + width); }
  constexpr float XMax() const { return Mathf::Max(x, x + width); }
  constexpr float YMin() const { return Mathf::Min(y, y + height); }
  constexpr float YMax() const { return Mathf::Max(y, y + height); }
  constexpr Vector2 Position() const { return {x, y}; }
  constexpr Vector2 Size() const { return {width, height}; }
  constexpr Vector2 Min() const { return {XMin(), YMin()}; }
  constexpr Vector2 Max() const { return {XMax(), YMax()}; }
  constexpr Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }

  // Half-open: the minimum edges are inside, the maximum edges are not.
  constexpr bool Contains(Vector2 point) const {
    return point.x >= XMin() && point.x < XMax() && point.y >= YMin() && point.y < YMax();
  }
  // True when the interiors intersect; touching edges do not overlap.
  constexpr bool Overlaps(const Rect& other) const {
    return other.XMax() > XMin() && other.XMin() < XMax() && other.YMax() > YMin() &&
           other.YMin() < YMax();
  }

  // Point for normalised coordinates (0, 0) = (x, y), (1, 1) = (x + width, y + height);
  // coordinates are clamped to [0, 1].
  constexpr Vector2 NormalizedToPoint(Vector2 normalized) const {
    return {x + width * Mathf::Clamp01(normalized.x), y + height * Mathf::Clamp01(normalized.y)};
  }
  // Inverse of NormalizedToPoint, clamped to [0, 1]; 0 along an empty dimension.
  constexpr Vector2 PointToNormalized(Vector2 point) const {
    return {Mathf::InverseLerp(x, x + width, point.x), Mathf::InverseLerp(y, y + height, point.y)};
  }

  constexpr bool operator==(const Rect&) const = default;
};

}  // namespace Engine
