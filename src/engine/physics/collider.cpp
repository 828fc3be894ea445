/*
 * Turns collider settings into Bullet shapes and world-space bounds. Enabling a collider hands it
 * to the physics world of its game object; while it is registered, mEntry links the two, and a
 * setter that changes the shape asks that world to rebuild it through ShapeChanged. BuildShape
 * works from the lossy scale alone and leaves out centre and rotation, whereas ComputeBounds reads
 * the Transform at the time of the call. Sizes pass through Extent on their way to Bullet, so
 * primitive shapes do not collapse to nothing.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/physics/physics_internal.h"

namespace Engine {
namespace {

// Smallest simulated extent (m): Bullet misbehaves on zero-sized shapes.
constexpr float kMinExtent = 1e-4f;
constexpr float kPi = std::numbers::pi_v<float>;

Vector3 Abs(Vector3 v) {
  return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}

float MaxAbs(Vector3 v) {
  return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
}

// Makes a length usable for a shape: -2 becomes 2, while 0, NaN and infinity become kMinExtent.
float Extent(float v) {
  return std::isfinite(v) ? std::max(std::fabs(v), kMinExtent) : kMinExtent;
}

float SphereVolume(float r) {
  return 4.0f / 3.0f * kPi * r * r * r;
}

// Bounds of a box of half-size `half` at `center` turned by `rotation`.
Bounds RotatedBox(Vector3 center, Quaternion rotation, Vector3 half) {
  // Each half-axis is rotated on its own, and the sum of the absolute results is the furthest
  // reach along each world axis. A unit box turned 45 degrees about y reaches 0.354 + 0.354 =
  // 0.707 in x, so its bounds are 1.414 wide.
  const Vector3 x = Abs(rotation * Vector3(half.x, 0.0f, 0.0f));
  const Vector3 y = Abs(rotation * Vector3(0.0f, half.y, 0.0f));
  const Vector3 z = Abs(rotation * Vector3(0.0f, 0.0f, half.z));
  return Bounds(center, (x + y + z) * 2.0f);
}

// The two axes other than `axis`.
void OtherAxes(int axis, int& a, int& b) {
  a = axis == 0 ? 1 : 0;
  b = axis == 2 ? 1 : 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// Collider

Collider::~Collider() {
  // A collider that is still registered must leave the world before its memory goes away, since
  // the entry refers to it.
  if (mEntry) {
    mEntry->world->RemoveCollider(*mEntry);
  }
}

void Collider::OnEnable() {
  if (detail::WorldImpl* impl = detail::ImplFor(GetGameObject()->GetWorld())) {
    impl->AddCollider(*this);
  }
}

void Collider::OnDisable() {
  if (mEntry) {
    mEntry->world->RemoveCollider(*mEntry);
  }
}

// Does nothing while the collider is unregistered; the new values are then picked up when a shape
// is next built.
void Collider::ShapeChanged() {
  if (mEntry) {
    mEntry->world->RebuildCollider(*mEntry);
  }
}

void Collider::SetIsTrigger(bool trigger) {
  if (mIsTrigger != trigger) {
    mIsTrigger = trigger;
    ShapeChanged();
  }
}

Rigidbody* Collider::AttachedRigidbody() const {
  // A registered collider answers from its entry, where no body means static. Otherwise the
  // hierarchy is searched from its own object upwards, and the first active, enabled Rigidbody
  // wins.
  if (mEntry) {
    return mEntry->body ? mEntry->body->rigidbody : nullptr;
  }
  for (const Transform* t = GetTransform(); t; t = t->Parent()) {
    for (const auto& component : t->GetGameObject()->Components()) {
      auto* rb = dynamic_cast<Rigidbody*>(component.get());
      if (rb && rb->IsActiveAndEnabled()) {
        return rb;
      }
    }
  }
  return nullptr;
}

Engine::Bounds Collider::Bounds() const {
  return ComputeBounds();
}

// ---------------------------------------------------------------------------
// SphereCollider

void SphereCollider::SetCenter(Vector3 center) {
  // A centre with a NaN or infinite component is ignored, and the old one stays in use.
  if (detail::IsFinite(center)) {
    mCenter = center;
    ShapeChanged();
  }
}

void SphereCollider::SetRadius(float radius) {
  mRadius = Extent(radius);
  ShapeChanged();
}

detail::ShapeBuild SphereCollider::BuildShape(Vector3 lossy_scale, bool) const {
  detail::ShapeBuild build;
  // A sphere cannot stretch, so the largest absolute scale counts: radius 0.5 at scale (1, -3, 2)
  // gives 1.5.
  const float r = Extent(mRadius * MaxAbs(lossy_scale));
  build.shape = std::make_unique<btSphereShape>(r);
  build.volume = SphereVolume(r);
  return build;
}

Engine::Bounds SphereCollider::ComputeBounds() const {
  const Transform* t = GetTransform();
  const float r = Extent(mRadius * MaxAbs(t->LossyScale()));
  return Engine::Bounds(t->TransformPoint(mCenter), Vector3::One() * (2.0f * r));
}

// ---------------------------------------------------------------------------
// BoxCollider

void BoxCollider::SetCenter(Vector3 center) {
  if (detail::IsFinite(center)) {
    mCenter = center;
    ShapeChanged();
  }
}

void BoxCollider::SetSize(Vector3 size) {
  mSize = {Extent(size.x), Extent(size.y), Extent(size.z)};
  ShapeChanged();
}

detail::ShapeBuild BoxCollider::BuildShape(Vector3 lossy_scale, bool) const {
  detail::ShapeBuild build;
  const Vector3 s = Abs(lossy_scale);
  // The minimum is applied after scaling, so an axis scaled to zero still leaves a thin box.
  const Vector3 half(Extent(0.5f * mSize.x * s.x), Extent(0.5f * mSize.y * s.y),
                     Extent(0.5f * mSize.z * s.z));
  auto box = std::make_unique<btBoxShape>(detail::ToBt(half));
  // Bullet keeps the margin inside the box; small boxes need a small one.
  box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
  build.shape = std::move(box);
  build.volume = 8.0f * half.x * half.y * half.z;
  return build;
}

Engine::Bounds BoxCollider::ComputeBounds() const {
  const Transform* t = GetTransform();
  const Vector3 half = Vector3::Scale(Abs(t->LossyScale()), mSize) * 0.5f;
  return RotatedBox(t->TransformPoint(mCenter), t->Rotation(), half);
}

// ---------------------------------------------------------------------------
// CapsuleCollider

namespace {

struct CapsuleDims {
  float radius;
  float half_segment;  // half the distance between the cap centres
};

CapsuleDims ScaledCapsule(float radius, float height, int axis, Vector3 lossy_scale) {
  const Vector3 s = Abs(lossy_scale);
  int a = 0;
  int b = 0;
  OtherAxes(axis, a, b);
  // The radius follows the larger scale across the axis and the height follows the scale along it.
  // Radius 0.5 and height 2 along y at scale (1, 2, 3) give r = 1.5, h = 4 and a half segment of
  // 0.5. If the height is less than two radii, the segment is 0 and the capsule becomes a sphere.
  const float r = Extent(radius * std::max(s[a], s[b]));
  const float h = std::fabs(height * s[axis]);
  return {r, std::max(0.0f, 0.5f * h - r)};
}

}  // namespace

void CapsuleCollider::SetCenter(Vector3 center) {
  if (detail::IsFinite(center)) {
    mCenter = center;
    ShapeChanged();
  }
}

void CapsuleCollider::SetRadius(float radius) {
  mRadius = Extent(radius);
  ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
  mHeight = std::isfinite(height) ? std::fabs(height) : 0.0f;
  ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
  if (axis < 0 || axis > 2) {
    Log::Error("CapsuleCollider::SetDirection: axis must be 0, 1 or 2, got " +
               std::to_string(axis));
    return;
  }
  mDirection = axis;
  ShapeChanged();
}

detail::ShapeBuild CapsuleCollider::BuildShape(Vector3 lossy_scale, bool) const {
  detail::ShapeBuild build;
  const CapsuleDims d = ScaledCapsule(mRadius, mHeight, mDirection, lossy_scale);
  // Bullet's capsule height is the distance between the cap centres, not the full length that
  // mHeight holds.
  const float segment = 2.0f * d.half_segment;
  if (mDirection == 0) {
    build.shape = std::make_unique<btCapsuleShapeX>(d.radius, segment);
  } else if (mDirection == 2) {
    build.shape = std::make_unique<btCapsuleShapeZ>(d.radius, segment);
  } else {
    build.shape = std::make_unique<btCapsuleShape>(d.radius, segment);
  }
  // A cylinder plus two half spheres.
  build.volume = kPi * d.radius * d.radius * segment + SphereVolume(d.radius);
  return build;
}

Engine::Bounds CapsuleCollider::ComputeBounds() const {
  const Transform* t = GetTransform();
  const CapsuleDims d = ScaledCapsule(mRadius, mHeight, mDirection, t->LossyScale());
  Vector3 axis;
  axis[mDirection] = 1.0f;
  // The bounds are those of the rotated centre segment, widened by the radius in every direction.
  const Vector3 reach = Abs(t->Rotation() * axis) * d.half_segment;
  return Engine::Bounds(t->TransformPoint(mCenter), (reach + Vector3::One() * d.radius) * 2.0f);
}

// ---------------------------------------------------------------------------
// MeshCollider

MeshCollider::~MeshCollider() = default;

void MeshCollider::SetMesh(std::vector<Vector3> positions, std::vector<uint32_t> indices) {
  // BuildShape and ComputeBounds index the positions without checks, so one bad index or position
  // discards the whole mesh here. An empty mesh passes without an error and also yields no shape.
  const bool whole = indices.size() % 3 == 0;
  const bool in_range =
      std::all_of(indices.begin(), indices.end(), [&](uint32_t i) { return i < positions.size(); });
  const bool finite = std::all_of(positions.begin(), positions.end(),
                                  [](Vector3 p) { return detail::IsFinite(p); });
  if (!whole || !in_range || !finite) {
    Log::Error("MeshCollider '" + GetGameObject()->Name() +
               "': malformed mesh (indices must be whole triangles within the vertices, "
               "positions finite); the collider has no shape");
    positions.clear();
    indices.clear();
  }
  mPositions = std::move(positions);
  mIndices = std::move(indices);
  ShapeChanged();
}

void MeshCollider::SetConvex(bool convex) {
  if (mConvex != convex) {
    mConvex = convex;
    ShapeChanged();
  }
}

detail::ShapeBuild MeshCollider::BuildShape(Vector3 lossy_scale, bool convex_only) const {
  detail::ShapeBuild build;
  if (mIndices.empty()) {
    return build;
  }
  // Starting from the first used vertex keeps the origin out of the box; vertices that no triangle
  // uses do not count.
  Engine::Bounds box(Vector3::Scale(mPositions[mIndices[0]], lossy_scale), Vector3::Zero());
  for (uint32_t i : mIndices) {
    box.Encapsulate(Vector3::Scale(mPositions[i], lossy_scale));
  }
  // The volume is that of the scaled bounding box, not of the mesh itself, in both the hull and
  // the triangle case.
  build.volume = box.Size().x * box.Size().y * box.Size().z;

  if (mConvex || convex_only) {
    // Warns once per collider, however often it is rebuilt; the flag is mutable because this
    // method is const.
    if (!mConvex && !mWarnedHull) {
      mWarnedHull = true;
      Log::Warning("MeshCollider '" + GetGameObject()->Name() +
                   "': a concave mesh on a Rigidbody collides as its convex hull");
    }
    auto hull = std::make_unique<btConvexHullShape>();
    for (uint32_t i : mIndices) {
      // Passing false puts off the bounds update, which is then done once after the last point.
      hull->addPoint(detail::ToBt(Vector3::Scale(mPositions[i], lossy_scale)), false);
    }
    hull->recalcLocalAabb();
    hull->setMargin(0.01f);
    build.shape = std::move(hull);
    return build;
  }

  build.vertices.reserve(mPositions.size() * 3);
  for (Vector3 p : mPositions) {
    build.vertices.insert(build.vertices.end(), {p.x, p.y, p.z});
  }
  build.indices.assign(mIndices.begin(), mIndices.end());
  // Bullet keeps pointers into these arrays rather than copying them, so vertices and indices must
  // not be resized from here on and must outlive the shape. They travel in the same ShapeBuild for
  // that reason.
  build.mesh = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(build.indices.size() / 3), build.indices.data(), 3 * sizeof(int),
      static_cast<int>(mPositions.size()), build.vertices.data(), 3 * sizeof(btScalar));
  // The stored vertices are unscaled, unlike the hull points, so the scale is applied here.
  build.mesh->setScaling(detail::ToBt(lossy_scale));
  build.shape = std::make_unique<btBvhTriangleMeshShape>(build.mesh.get(), true);
  return build;
}

Engine::Bounds MeshCollider::ComputeBounds() const {
  const Transform* t = GetTransform();
  if (mIndices.empty()) {
    return Engine::Bounds(t->Position(), Vector3::Zero());
  }
  // Transforming each used vertex gives tighter bounds than rotating a local box would.
  Engine::Bounds box(t->TransformPoint(mPositions[mIndices[0]]), Vector3::Zero());
  for (uint32_t i : mIndices) {
    box.Encapsulate(t->TransformPoint(mPositions[i]));
  }
  return box;
}

}  // namespace Engine
