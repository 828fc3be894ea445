/*
 * Provides 2D transforms and a mesh that collects textured, coloured triangles. Each call that
 * adds a shape appends vertices, then indices that refer to them, then lets AddIndices extend or
 * open a batch, so a batch is a run of consecutive indices sharing one texture. Batches keep the
 * order of the calls.
 */
#include "engine/ui/ui_mesh.h"

#include <algorithm>
#include <cmath>

namespace Engine {

Affine2D Affine2D::FromMatrix(const Matrix4x4& m) {
  return {m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 3), m(1, 3)};
}

// `out` must not be this same transform, as its fields are written while the source is still being
// read. A scale of 2 with tx = 10 inverts to 0.5 and -5.
bool Affine2D::Inverse(Affine2D& out) const {
  const float det = Determinant();
  if (std::abs(det) < 1e-12f) {
    out = {};
    return false;
  }
  const float inv = 1.0f / det;
  out.a = d * inv;
  out.b = -b * inv;
  out.c = -c * inv;
  out.d = a * inv;
  out.tx = -(out.a * tx + out.c * ty);
  out.ty = -(out.b * tx + out.d * ty);
  return true;
}

bool Affine2D::IsAxisAligned() const {
  // A mirrored scale passes; a quarter turn does not, though it keeps edges parallel to the axes.
  return std::abs(b) < 1e-6f && std::abs(c) < 1e-6f;
}

Rect Affine2D::Bounds(const Rect& local) const {
  const Vector2 p[4] = {Apply({local.x, local.y}), Apply({local.x + local.width, local.y}),
                        Apply({local.x, local.y + local.height}),
                        Apply({local.x + local.width, local.y + local.height})};
  Vector2 lo = p[0];
  Vector2 hi = p[0];
  for (const Vector2& q : p) {
    lo = Vector2::Min(lo, q);
    hi = Vector2::Max(hi, q);
  }
  return Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y);
}

void UiMesh::Clear() {
  vertices.clear();
  indices.clear();
  batches.clear();
}

void UiMesh::AddIndices(const std::shared_ptr<Texture>& texture, uint32_t count) {
  // Must run after the indices are appended, because the start is found by subtracting. Only the
  // last batch is extended: textures A, B, A give three batches, which preserves draw order.
  if (batches.empty() || batches.back().texture != texture) {
    batches.push_back({texture, static_cast<uint32_t>(indices.size() - count), 0});
  }
  batches.back().index_count += count;
}

void UiMesh::AddQuad(const std::shared_ptr<Texture>& texture, const Rect& position, const Rect& uv,
                     Color32 color) {
  const auto base = static_cast<uint32_t>(vertices.size());
  const float x0 = position.x, y0 = position.y;
  const float x1 = position.x + position.width, y1 = position.y + position.height;
  const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
  vertices.resize(base + 4);
  UiVertex* v = &vertices[base];
  v[0] = {x0, y0, u0, v0, color.r, color.g, color.b, color.a};
  v[1] = {x0, y1, u0, v1, color.r, color.g, color.b, color.a};
  v[2] = {x1, y1, u1, v1, color.r, color.g, color.b, color.a};
  v[3] = {x1, y0, u1, v0, color.r, color.g, color.b, color.a};
  const size_t first = indices.size();
  indices.resize(first + 6);
  uint32_t* i = &indices[first];
  i[0] = base, i[1] = base + 1, i[2] = base + 2, i[3] = base + 2, i[4] = base + 3, i[5] = base;
  AddIndices(texture, 6);
}

void UiMesh::AddPolygon(const std::shared_ptr<Texture>& texture, const Vector2* positions,
                        const Vector2* uvs, int count, Color32 color) {
  if (count < 3) {
    return;
  }
  const auto base = static_cast<uint32_t>(vertices.size());
  for (int i = 0; i < count; ++i) {
    vertices.push_back(
        {positions[i].x, positions[i].y, uvs[i].x, uvs[i].y, color.r, color.g, color.b, color.a});
  }
  // A fan around the first vertex, which suits convex outlines: 5 points give 3 triangles and 9
  // indices.
  for (int i = 1; i + 1 < count; ++i) {
    indices.push_back(base);
    indices.push_back(base + static_cast<uint32_t>(i));
    indices.push_back(base + static_cast<uint32_t>(i + 1));
  }
  AddIndices(texture, static_cast<uint32_t>((count - 2) * 3));
}

}  // namespace Engine
