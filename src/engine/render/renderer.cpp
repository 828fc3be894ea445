/*
 * Tracks the enabled renderers in one process-wide list, builds camera-facing triangles and
 * computes world boxes. OnEnable adds a renderer to the list, and OnDisable or the destructor
 * takes it out; each renderer stores its own slot, so removal needs no search. Visibility changes
 * pass through SetVisible, which calls the handlers, except when the object is being destroyed.
 * The geometry helpers append to shared buffers, so their indices are offset by the vertices
 * already there.
 */
#include "engine/render/renderer.h"

#include <cmath>

#include "engine/core/game_object.h"

namespace Engine {
namespace {

// A function-local static is built on first use, so registration does not depend on the
// initialisation order of other globals.
std::vector<Renderer*>& Registry() {
  static std::vector<Renderer*> renderers;
  return renderers;
}

uint32_t Base(const DynamicGeometry& g) {
  return static_cast<uint32_t>(g.vertices.size());
}

}  // namespace

void DynamicGeometry::AddQuad(const BillboardVertex& a, const BillboardVertex& b,
                              const BillboardVertex& c, const BillboardVertex& d) {
  // Must be read before the insert. With 8 vertices present, the quad's indices are 8, 9, 10, 8,
  // 10, 11.
  const uint32_t base = Base(*this);
  vertices.insert(vertices.end(), {a, b, c, d});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void DynamicGeometry::AddRibbon(const CameraView& view, std::span<const Vector3> points,
                                const std::function<float(size_t)>& width,
                                const std::function<Color(size_t)>& color, bool loop) {
  const size_t n = points.size();
  if (n < 2) {
    return;
  }
  const uint32_t base = Base(*this);
  // A loop repeats its first point as a last row, so v can reach 1 at the seam. Four looped points
  // give five rows with v 0, 0.25, 0.5, 0.75 and 1.
  const size_t rows = loop ? n + 1 : n;
  for (size_t row = 0; row < rows; ++row) {
    const size_t i = row % n;
    // Inner points take their direction from both neighbours; the ends of an open path use
    // themselves in place of the missing one.
    const Vector3 prev = (i == 0 && !loop) ? points[0] : points[(i + n - 1) % n];
    const Vector3 next = (i == n - 1 && !loop) ? points[n - 1] : points[(i + 1) % n];
    Vector3 tangent = (next - prev).Normalized();
    // Coinciding neighbours give no direction, so any fixed one keeps the ribbon's width from
    // collapsing.
    if (tangent.SqrMagnitude() == 0.0f) {
      tangent = view.right;
    }
    // Across the ribbon, perpendicular to the path and to the line of sight.
    Vector3 side = Vector3::Cross(tangent, points[i] - view.position).Normalized();
    // The cross product vanishes where the path runs straight along the line of sight.
    if (side.SqrMagnitude() == 0.0f) {
      side = view.up;
    }
    const Vector3 half = side * (width(i) * 0.5f);
    // At least two points are guaranteed above, so the divisor is never 0.
    const float v = static_cast<float>(row) / static_cast<float>(rows - 1);
    const Color32 c = color(i).ToRGBA8();
    vertices.push_back({points[i] - half, {0.0f, v}, c});
    vertices.push_back({points[i] + half, {1.0f, v}, c});
  }
  for (size_t row = 0; row + 1 < rows; ++row) {
    // Each row pushed two vertices, left then right, so row r starts at base + 2r and the next row
    // at a + 2.
    const uint32_t a = base + static_cast<uint32_t>(row * 2);
    // Camera-facing geometry is drawn without culling, so winding is free.
    indices.insert(indices.end(), {a, a + 2, a + 3, a, a + 3, a + 1});
  }
}

Renderer::~Renderer() {
  // Covers a renderer destroyed while still listed, which would leave a dangling pointer; after
  // OnDisable it does nothing.
  Unregister();
}

const Material& Renderer::GetMaterial() const {
  return mMaterial ? *mMaterial : DefaultMaterial();
}

int Renderer::Layer() const {
  return GetGameObject() ? GetGameObject()->Layer() : 0;
}

const std::shared_ptr<Mesh>& Renderer::GetMesh() const {
  static const std::shared_ptr<Mesh> none;
  return none;
}

void Renderer::BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const {
  (void)view;
  (void)out;
}

const std::vector<Renderer*>& Renderer::AllEnabled() {
  return Registry();
}

void Renderer::OnEnable() {
  // A negative index means not listed, so a repeated call adds no duplicate.
  if (mRegistryIndex < 0) {
    mRegistryIndex = static_cast<int>(Registry().size());
    Registry().push_back(this);
  }
}

void Renderer::OnDisable() {
  Unregister();
  const bool dying = IsDestroying() || (GetGameObject() && GetGameObject()->IsDestroying());
  if (dying) {
    // Written directly because SetVisible would call onBecameInvisible.
    mIsVisible = false;
  } else {
    SetVisible(false);
  }
}

void Renderer::Unregister() {
  if (mRegistryIndex < 0) {
    return;
  }
  auto& registry = Registry();
  Renderer* last = registry.back();
  // The last entry fills the gap: removing slot 1 of 4 moves slot 3 there, so the list's order
  // changes.
  registry[mRegistryIndex] = last;
  last->mRegistryIndex = mRegistryIndex;
  registry.pop_back();
  // Has to come last, since `last` may be this renderer and would have just been given its old
  // slot again.
  mRegistryIndex = -1;
}

void Renderer::SetVisible(bool visible) {
  if (visible == mIsVisible) {
    return;
  }
  // Set before the call, so a handler that asks IsVisible sees the new state.
  mIsVisible = visible;
  const auto& handler = visible ? onBecameVisible : onBecameInvisible;
  if (handler) {
    handler();
  }
}

bool MeshRenderer::GetWorldBounds(Bounds& out) const {
  if (!mMesh || mMesh->positions.empty()) {
    return false;
  }
  out = TransformBounds(mMesh->bounds, GetTransform()->LocalToWorldMatrix());
  return true;
}

bool InstancedMeshRenderer::GetWorldBounds(Bounds& out) const {
  if (!mMesh || mMesh->positions.empty() || mInstances.empty()) {
    return false;
  }
  // Starting from the first instance's box, not an empty one at the origin, keeps the origin out
  // of the result.
  out = TransformBounds(mMesh->bounds, mInstances.front());
  for (size_t i = 1; i < mInstances.size(); ++i) {
    out.Encapsulate(TransformBounds(mMesh->bounds, mInstances[i]));
  }
  return true;
}

Bounds TransformBounds(const Bounds& local, const Matrix4x4& matrix) {
  Bounds out;
  out.center = matrix.MultiplyPoint3x4(local.center);
  // Absolute values make each axis add its full reach whatever its sign. Extents (2, 1, 3) turned
  // 90 degrees about z become (1, 2, 3).
  for (int row = 0; row < 3; ++row) {
    out.extents[row] = std::fabs(matrix(row, 0)) * local.extents.x +
                       std::fabs(matrix(row, 1)) * local.extents.y +
                       std::fabs(matrix(row, 2)) * local.extents.z;
  }
  return out;
}

}  // namespace Engine
