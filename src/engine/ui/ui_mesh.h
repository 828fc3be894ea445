#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"

namespace Engine {

// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty. UI geometry goes
// from a RectTransform's local space to screen pixels through one of these
// (the 3D transform seen orthographically along z).
struct Affine2D {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Affine2D FromMatrix(const Matrix4x4& m);

  Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  float Determinant() const { return a * d - b * c; }
  // False (and identity) when the map collapses the plane.
  bool Inverse(Affine2D& out) const;
  // True without rotation or shear: rectangles stay axis-aligned.
  bool IsAxisAligned() const;
  // Pixel bounds of a local rectangle.
  Rect Bounds(const Rect& local) const;
};

// Geometry of one graphic in its local space, split into texture batches.
// Vertices are rewritten to pixels when appended to a draw list.
struct UiMesh {
  struct Batch {
    std::shared_ptr<Texture> texture;  // null = white
    uint32_t first_index = 0;
    uint32_t index_count = 0;
  };

  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<Batch> batches;

  void Clear();
  bool Empty() const { return indices.empty(); }
  // `uv` spans the quad from its minimum corner (bottom-left) to its maximum.
  void AddQuad(const std::shared_ptr<Texture>& texture, const Rect& position, const Rect& uv,
               Color32 color);
  // A convex polygon as a triangle fan around its first point.
  void AddPolygon(const std::shared_ptr<Texture>& texture, const Vector2* positions,
                  const Vector2* uvs, int count, Color32 color);

 private:
  void AddIndices(const std::shared_ptr<Texture>& texture, uint32_t count);
};

}  // namespace Engine
