#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace Engine {

enum class Space { World, Self };

// Position, rotation and scale relative to the parent, in left-handed
// coordinates: forward = +z, right = +x, up = +y. Children are ordered.
class Transform : public Component {
 public:
  ~Transform() override;

  Vector3 LocalPosition() const { return mLocalPosition; }
  void SetLocalPosition(Vector3 p);
  Quaternion LocalRotation() const { return mLocalRotation; }
  void SetLocalRotation(Quaternion q);
  Vector3 LocalScale() const { return mLocalScale; }
  void SetLocalScale(Vector3 s);
  Vector3 LocalEulerAngles() const { return mLocalRotation.EulerAngles(); }
  void SetLocalEulerAngles(Vector3 euler) { SetLocalRotation(Quaternion::Euler(euler)); }

  Vector3 Position() const;
  void SetPosition(Vector3 p);
  Quaternion Rotation() const;
  void SetRotation(Quaternion q);
  Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
  void SetEulerAngles(Vector3 euler) { SetRotation(Quaternion::Euler(euler)); }
  Vector3 LossyScale() const;
  void SetPositionAndRotation(Vector3 p, Quaternion q);

  Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
  Vector3 Right() const { return Rotation() * Vector3::Right(); }
  Vector3 Up() const { return Rotation() * Vector3::Up(); }
  void SetForward(Vector3 forward) { SetRotation(Quaternion::LookRotation(forward)); }

  Vector3 TransformPoint(Vector3 p) const;
  Vector3 TransformDirection(Vector3 d) const { return Rotation() * d; }
  Vector3 TransformVector(Vector3 v) const;
  Vector3 InverseTransformPoint(Vector3 p) const;
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(Rotation()) * d; }
  Vector3 InverseTransformVector(Vector3 v) const;
  // Position(), Rotation() and the world matrix are cached until this transform or one of its
  // ancestors changes.
  Matrix4x4 LocalToWorldMatrix() const;
  Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().Inverse(); }

  void Translate(Vector3 delta, Space relative_to = Space::Self);
  void Rotate(Vector3 euler_degrees, Space relative_to = Space::Self);
  void RotateAround(Vector3 point, Vector3 axis, float angle_degrees);
  void LookAt(Vector3 target, Vector3 world_up = Vector3::Up());

  Transform* Parent() const { return mParent; }
  // Re-parents; with `world_position_stays` the world pose is kept.
  void SetParent(Transform* parent, bool world_position_stays = true);
  Transform* Root() const;
  int ChildCount() const { return static_cast<int>(mChildren.size()); }
  Transform* GetChild(int index) const { return mChildren.at(index); }
  const std::vector<Transform*>& Children() const { return mChildren; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  bool IsChildOf(const Transform* ancestor) const;
  // Finds a descendant by a "/"-separated path of child names.
  Transform* Find(std::string_view path) const;

 private:
  friend class GameObject;
  friend class World;
  void Detach();
  // Drops the cached world values of this transform and its descendants. A transform without
  // mCachedBelow has no cached value in its subtree, so the walk stops there.
  void InvalidateWorld();
  // Marks `value` cached here, and mCachedBelow up the parent chain.
  void MarkCached(uint8_t value) const;

  enum : uint8_t { kMatrixCached = 1, kPositionCached = 2, kRotationCached = 4 };

  Vector3 mLocalPosition;
  Quaternion mLocalRotation;
  Vector3 mLocalScale = Vector3::One();
  Transform* mParent = nullptr;
  std::vector<Transform*> mChildren;
  mutable Matrix4x4 mWorldMatrix;
  mutable Vector3 mWorldPosition;
  mutable Quaternion mWorldRotation;
  mutable uint8_t mCached = 0;  // which of the three world values are valid
  // Some transform of this subtree (itself included) holds a cached value.
  mutable bool mCachedBelow = false;
};

}  // namespace Engine
