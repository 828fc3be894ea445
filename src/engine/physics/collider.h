#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/bounds.h"
#include "engine/math/vector3.h"

namespace Engine {

class Rigidbody;

namespace detail {
struct ColliderEntry;
struct ShapeBuild;
struct WorldImpl;
}  // namespace detail

// A collision shape on a game object. It belongs to the nearest enabled
// Rigidbody on its object or an ancestor (one compound per body); without
// one it is static. Shapes follow the Transform's lossy scale; the game
// object's Layer() selects its row of the collision matrix.
//
// Triggers never push: they report OnTriggerEnter/Stay/Exit when they
// overlap another collider and one of the two has a Rigidbody (kinematic
// counts). Solid contacts report OnCollisionEnter when at least one side is
// a dynamic body. Callbacks go to both colliders' objects and, for a child
// collider of a compound, also to its Rigidbody's object.
//
// Disabling a collider (or deactivating its object) ends its overlaps: each
// still touching pair gets OnTriggerExit after the next step. A destroyed
// collider's overlaps end silently.
class Collider : public Behaviour {
 public:
  ~Collider() override;

  bool IsTrigger() const { return mIsTrigger; }
  void SetIsTrigger(bool trigger);
  // The body this collider belongs to (null when static).
  Rigidbody* AttachedRigidbody() const;
  // World-space axis-aligned bounds of the scaled shape.
  Engine::Bounds Bounds() const;

 protected:
  friend struct detail::WorldImpl;
  void OnEnable() override;
  void OnDisable() override;
  // Rebuilds the simulated shape after a property change.
  void ShapeChanged();
  // The Bullet shape at `lossy_scale`, centred on its own origin (the world
  // places it at ShapeCenter); `convex_only` asks for a convex stand-in.
  virtual detail::ShapeBuild BuildShape(Vector3 lossy_scale, bool convex_only) const = 0;
  // Offset of the shape from the Transform, in its local (scaled) space.
  virtual Vector3 ShapeCenter() const { return Vector3::Zero(); }
  // World-space bounds of the shape as simulated.
  virtual Engine::Bounds ComputeBounds() const = 0;

 private:
  bool mIsTrigger = false;
  detail::ColliderEntry* mEntry = nullptr;
};

class SphereCollider final : public Collider {
 public:
  Vector3 Center() const { return mCenter; }
  void SetCenter(Vector3 center);
  float Radius() const { return mRadius; }
  void SetRadius(float radius);  // scaled by the largest axis of the lossy scale

 protected:
  detail::ShapeBuild BuildShape(Vector3 lossy_scale, bool convex_only) const override;
  Vector3 ShapeCenter() const override { return mCenter; }
  Engine::Bounds ComputeBounds() const override;

 private:
  Vector3 mCenter;
  float mRadius = 0.5f;
};

class BoxCollider final : public Collider {
 public:
  Vector3 Center() const { return mCenter; }
  void SetCenter(Vector3 center);
  Vector3 Size() const { return mSize; }
  void SetSize(Vector3 size);

 protected:
  detail::ShapeBuild BuildShape(Vector3 lossy_scale, bool convex_only) const override;
  Vector3 ShapeCenter() const override { return mCenter; }
  Engine::Bounds ComputeBounds() const override;

 private:
  Vector3 mCenter;
  Vector3 mSize = Vector3::One();
};

// Height is the full length including both caps; direction 0, 1, 2 is the
// local x, y, z axis.
class CapsuleCollider final : public Collider {
 public:
  Vector3 Center() const { return mCenter; }
  void SetCenter(Vector3 center);
  float Radius() const { return mRadius; }
  void SetRadius(float radius);
  float Height() const { return mHeight; }
  void SetHeight(float height);
  int Direction() const { return mDirection; }
  void SetDirection(int axis);  // other values are refused

 protected:
  detail::ShapeBuild BuildShape(Vector3 lossy_scale, bool convex_only) const override;
  Vector3 ShapeCenter() const override { return mCenter; }
  Engine::Bounds ComputeBounds() const override;

 private:
  Vector3 mCenter;
  float mRadius = 0.5f;
  float mHeight = 2.0f;
  int mDirection = 1;
};

// A triangle mesh in the object's local space. A concave mesh is for static
// colliders; on a Rigidbody (or with SetConvex) its convex hull is used.
class MeshCollider final : public Collider {
 public:
  ~MeshCollider() override;

  // Indices are whole triangles into positions; a malformed mesh is logged
  // and leaves the collider without a shape.
  void SetMesh(std::vector<Vector3> positions, std::vector<uint32_t> indices);
  const std::vector<Vector3>& Positions() const { return mPositions; }
  const std::vector<uint32_t>& Indices() const { return mIndices; }
  bool Convex() const { return mConvex; }
  void SetConvex(bool convex);

 protected:
  detail::ShapeBuild BuildShape(Vector3 lossy_scale, bool convex_only) const override;
  Engine::Bounds ComputeBounds() const override;

 private:
  std::vector<Vector3> mPositions;
  std::vector<uint32_t> mIndices;
  bool mConvex = false;
  mutable bool mWarnedHull = false;
};

}  // namespace Engine
