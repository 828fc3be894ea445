/*
 * Stores each pose relative to its parent and derives world values through the parent chain. World
 * position, rotation and matrix are computed on demand and cached; a change to a local value or to
 * the parent clears the caches of the whole subtree. World setters convert into the parent's space
 * and go through the local setters, so they clear them too. Parent links and child lists must
 * change together; transforms without a parent are listed by the world instead.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace Engine {
namespace {

// A zero axis yields 0 instead of infinity, so points map back to 0 on a flattened axis.
Vector3 SafeInverseScale(Vector3 s) {
  auto inv = [](float v) { return v == 0.0f ? 0.0f : 1.0f / v; };
  return {inv(s.x), inv(s.y), inv(s.z)};
}

}  // namespace

Transform::~Transform() = default;

void Transform::SetLocalPosition(Vector3 p) {
  mLocalPosition = p;
  InvalidateWorld();
}
void Transform::SetLocalRotation(Quaternion q) {
  mLocalRotation = q.Normalized();
  InvalidateWorld();
}
void Transform::SetLocalScale(Vector3 s) {
  mLocalScale = s;
  InvalidateWorld();
}

void Transform::InvalidateWorld() {
  if (!mCachedBelow) {
    return;
  }
  mCachedBelow = false;
  mCached = 0;
  for (Transform* child : mChildren) {
    child->InvalidateWorld();
  }
}

void Transform::MarkCached(uint8_t value) const {
  mCached |= value;
  // The walk may stop at the first flagged transform because all ancestors of a flagged one are
  // flagged. Ancestors are flagged even if they cache nothing themselves: otherwise
  // InvalidateWorld, started at one of them, would stop before reaching this value.
  for (const Transform* t = this; t && !t->mCachedBelow; t = t->mParent) {
    t->mCachedBelow = true;
  }
}

Vector3 Transform::Position() const {
  if (!mParent) {
    return mLocalPosition;
  }
  if (!(mCached & kPositionCached)) {
    mWorldPosition = mParent->TransformPoint(mLocalPosition);
    MarkCached(kPositionCached);
  }
  return mWorldPosition;
}

void Transform::SetPosition(Vector3 p) {
  SetLocalPosition(mParent ? mParent->InverseTransformPoint(p) : p);
}

Quaternion Transform::Rotation() const {
  if (!mParent) {
    return mLocalRotation;
  }
  if (!(mCached & kRotationCached)) {
    mWorldRotation = mParent->Rotation() * mLocalRotation;
    MarkCached(kRotationCached);
  }
  return mWorldRotation;
}

void Transform::SetRotation(Quaternion q) {
  SetLocalRotation(mParent ? Quaternion::Inverse(mParent->Rotation()) * q : q);
}

Vector3 Transform::LossyScale() const {
  // Multiplies axis by axis and ignores rotation, so under a rotated parent with uneven scale it
  // only approximates the true world scale.
  return mParent ? Vector3::Scale(mParent->LossyScale(), mLocalScale) : mLocalScale;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  SetPosition(p);
  SetRotation(q);
}

Vector3 Transform::TransformPoint(Vector3 p) const {
  Vector3 local = mLocalPosition + mLocalRotation * Vector3::Scale(mLocalScale, p);
  return mParent ? mParent->TransformPoint(local) : local;
}

Vector3 Transform::TransformVector(Vector3 v) const {
  Vector3 local = mLocalRotation * Vector3::Scale(mLocalScale, v);
  return mParent ? mParent->TransformVector(local) : local;
}

// Undoes TransformPoint in reverse: the ancestors first, then offset, rotation and scale here. For
// an unrotated root at x = 1 with scale 2, x = 5 becomes (5 - 1) / 2 = 2.
Vector3 Transform::InverseTransformPoint(Vector3 p) const {
  Vector3 in_parent = mParent ? mParent->InverseTransformPoint(p) : p;
  return Vector3::Scale(Quaternion::Inverse(mLocalRotation) * (in_parent - mLocalPosition),
                        SafeInverseScale(mLocalScale));
}

Vector3 Transform::InverseTransformVector(Vector3 v) const {
  Vector3 in_parent = mParent ? mParent->InverseTransformVector(v) : v;
  return Vector3::Scale(Quaternion::Inverse(mLocalRotation) * in_parent,
                        SafeInverseScale(mLocalScale));
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
  if (!(mCached & kMatrixCached)) {
    Matrix4x4 local = Matrix4x4::TRS(mLocalPosition, mLocalRotation, mLocalScale);
    mWorldMatrix = mParent ? mParent->LocalToWorldMatrix() * local : local;
    MarkCached(kMatrixCached);
  }
  return mWorldMatrix;
}

void Transform::Translate(Vector3 delta, Space relative_to) {
  SetPosition(Position() + (relative_to == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 euler_degrees, Space relative_to) {
  Quaternion q = Quaternion::Euler(euler_degrees);
  // Multiplying on the right turns about the transform's own axes, on the left about the world's.
  if (relative_to == Space::Self) {
    SetLocalRotation(mLocalRotation * q);
  } else {
    SetRotation(q * Rotation());
  }
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float angle_degrees) {
  Quaternion q = Quaternion::AngleAxis(angle_degrees, axis);
  SetPosition(point + q * (Position() - point));
  SetRotation(q * Rotation());
}

void Transform::LookAt(Vector3 target, Vector3 world_up) {
  Vector3 forward = target - Position();
  if (forward.SqrMagnitude() > 0.0f) {
    SetRotation(Quaternion::LookRotation(forward, world_up));
  }
}

void Transform::Detach() {
  // The cached values belong to the old parent chain. Clearing the flags also keeps MarkCached's
  // rule intact when the new parent is not flagged.
  InvalidateWorld();
  if (mParent) {
    std::erase(mParent->mChildren, this);
    mParent = nullptr;
  } else {
    GetGameObject()->GetWorld()->RemoveRoot(this);
  }
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
  if (parent == mParent) {
    return;
  }
  // A cycle would make upward walks such as Root() run forever.
  if (parent && (parent == this || parent->IsChildOf(this))) {
    Log::Error("SetParent: a transform cannot become a child of itself or its descendants");
    return;
  }
  // Read before Detach, while the old ancestors still count.
  const Vector3 position = Position();
  const Quaternion rotation = Rotation();
  const Vector3 scale = LossyScale();

  Detach();
  mParent = parent;
  if (parent) {
    parent->mChildren.push_back(this);
  } else {
    GetGameObject()->GetWorld()->AddRoot(this);
  }

  if (world_position_stays) {
    SetPosition(position);
    SetRotation(rotation);
    // A world scale of 2 under a parent of scale 4 becomes a local 0.5.
    SetLocalScale(parent ? Vector3::Scale(scale, SafeInverseScale(parent->LossyScale())) : scale);
  }
  GetGameObject()->RefreshActiveState();
}

Transform* Transform::Root() const {
  const Transform* t = this;
  while (t->mParent) {
    t = t->mParent;
  }
  return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
  const auto& siblings = mParent ? mParent->mChildren : GetGameObject()->GetWorld()->Roots();
  auto it = std::find(siblings.begin(), siblings.end(), this);
  return it == siblings.end() ? -1 : static_cast<int>(it - siblings.begin());
}

void Transform::SetSiblingIndex(int index) {
  auto& siblings = mParent ? mParent->mChildren : GetGameObject()->GetWorld()->mRoots;
  std::erase(siblings, this);
  // The index counts places with this transform already taken out: in A, B, C, moving A to 1 gives
  // B, A, C. Clamping lets SetAsLastSibling pass a huge index.
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  SetSiblingIndex(1 << 30);
}
void Transform::SetAsFirstSibling() {
  SetSiblingIndex(0);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->mParent) {
    if (t == ancestor) {
      return true;
    }
  }
  return false;
}

Transform* Transform::Find(std::string_view path) const {
  std::string_view first = path;
  std::string_view rest;
  if (auto slash = path.find('/'); slash != std::string_view::npos) {
    first = path.substr(0, slash);
    rest = path.substr(slash + 1);
  }
  // Siblings may share a name, so a match whose subtree lacks the rest of the path does not end
  // the search. A trailing slash leaves rest empty and finds the child itself.
  for (Transform* child : mChildren) {
    if (child->GetGameObject()->Name() == first) {
      if (rest.empty()) {
        return child;
      }
      if (Transform* found = child->Find(rest)) {
        return found;
      }
    }
  }
  return nullptr;
}

}  // namespace Engine
