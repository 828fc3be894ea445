#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace Engine {

class World;

// The camera a camera-facing renderer builds its geometry for.
struct CameraView {
  Vector3 position;
  Vector3 right;
  Vector3 up;
  Vector3 forward;
};

struct BillboardVertex {
  Vector3 position;  // world space
  Vector2 uv;
  Color32 color;
};

// World-space triangles built each frame by particles, trails and lines.
struct DynamicGeometry {
  std::vector<BillboardVertex> vertices;
  std::vector<uint32_t> indices;

  void Clear() {
    vertices.clear();
    indices.clear();
  }
  // Corners clockwise seen from the front.
  void AddQuad(const BillboardVertex& a, const BillboardVertex& b, const BillboardVertex& c,
               const BillboardVertex& d);
  // A ribbon through `points` facing `view`, `width(i)` wide with
  // `color(i)` at point i and v running 0..1 along it.
  void AddRibbon(const CameraView& view, std::span<const Vector3> points,
                 const std::function<float(size_t)>& width,
                 const std::function<Color(size_t)>& color, bool loop);
};

// Something drawn in the 3D scene. Visibility is computed every frame from
// the frusta of the cameras whose culling mask holds the object's layer;
// `onBecameVisible` / `onBecameInvisible` fire when it changes (disabling a
// renderer makes it invisible at once; destroying it fires nothing).
// Subclasses that override OnEnable / OnDisable call these first.
class Renderer : public Behaviour {
 public:
  ~Renderer() override;

  std::shared_ptr<Material> mMaterial;
  std::function<void()> onBecameVisible;
  std::function<void()> onBecameInvisible;

  // Seen by some camera in the last visibility pass.
  bool IsVisible() const { return mIsVisible; }
  // World-space box of what is drawn; false when there is nothing to draw.
  virtual bool GetWorldBounds(Bounds& out) const = 0;
  // mMaterial, or the kind's default when it is null.
  const Material& GetMaterial() const;
  int Layer() const;
  // The mesh drawn with the object's matrix (empty for camera-facing kinds).
  virtual const std::shared_ptr<Mesh>& GetMesh() const;
  // World matrices the mesh is drawn with instead of the object's, one copy each; empty: the
  // object's matrix.
  virtual std::span<const Matrix4x4> Instances() const { return {}; }
  // Appends world-space camera-facing triangles (particles, trails, lines).
  virtual void BuildCameraFacing(const CameraView& view, DynamicGeometry& out) const;

  // Every enabled renderer of every world (unordered).
  static const std::vector<Renderer*>& AllEnabled();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  virtual const Material& DefaultMaterial() const { return Material::Default(); }

 private:
  friend class VisibilitySystem;
  void SetVisible(bool visible);
  void Unregister();

  bool mIsVisible = false;
  int mRegistryIndex = -1;
};

// Draws `mMesh` with the object's transform.
class MeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mMesh;

  bool GetWorldBounds(Bounds& out) const override;
  const std::shared_ptr<Mesh>& GetMesh() const override { return mMesh; }
};

// Draws `mMesh` once per matrix of `mInstances` (world space; the object's own transform is
// not used): many copies of one look without an object each.
class InstancedMeshRenderer : public Renderer {
 public:
  std::shared_ptr<Mesh> mMesh;
  std::vector<Matrix4x4> mInstances;

  bool GetWorldBounds(Bounds& out) const override;
  const std::shared_ptr<Mesh>& GetMesh() const override { return mMesh; }
  std::span<const Matrix4x4> Instances() const override { return mInstances; }
};

// The box holding `local` after `matrix` (exact for the box's corners).
Bounds TransformBounds(const Bounds& local, const Matrix4x4& matrix);

}  // namespace Engine
