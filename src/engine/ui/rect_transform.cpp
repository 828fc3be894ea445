/*
 * Turns anchors, pivot, anchored position and size delta into a rectangle and a local position,
 * and maps screen points into that rectangle. Sizes are worked out on demand by walking up the
 * parents, so a resized parent shows in GetRect at once. The stored local position changes only
 * when ApplyLayout or SetLayoutLocalPosition writes it, so world corners and camera rays reflect
 * the last layout applied.
 */
#include "engine/ui/rect_transform.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_system.h"

namespace Engine {

Rect RectTransform::ParentRect() const {
  if (auto* parent = dynamic_cast<const RectTransform*>(Parent())) {
    // Recurses upwards: the parent's size depends on its own parent's. Without a RectTransform
    // above, zeros make Size equal the size delta.
    return parent->GetRect();
  }
  return {0, 0, 0, 0};
}

Vector2 RectTransform::Size() const {
  Rect parent = ParentRect();
  return {parent.width * (mAnchorMax.x - mAnchorMin.x) + mSizeDelta.x,
          parent.height * (mAnchorMax.y - mAnchorMin.y) + mSizeDelta.y};
}

Rect RectTransform::GetRect() const {
  Vector2 size = Size();
  return {-mPivot.x * size.x, -mPivot.y * size.y, size.x, size.y};
}

Vector3 RectTransform::LayoutPosition() const {
  // The pivot sits at its share of the anchor span, moved by the anchored position.
  Rect parent = ParentRect();
  // With a parent 200 wide starting at -100, anchors 0..1 and pivot 0.5, x is -100 + 200 * 0.5 =
  // 0.
  float x = parent.x + parent.width * (mAnchorMin.x + (mAnchorMax.x - mAnchorMin.x) * mPivot.x);
  float y = parent.y + parent.height * (mAnchorMin.y + (mAnchorMax.y - mAnchorMin.y) * mPivot.y);
  return {x + mAnchoredPosition.x, y + mAnchoredPosition.y, LocalPosition().z};
}

void RectTransform::ApplyLayout() {
  if (dynamic_cast<const RectTransform*>(Parent())) {
    SetLocalPosition(LayoutPosition());
  }
  for (Transform* child : Children()) {
    // A plain Transform ends the descent, so rectangles below it are not laid out from here.
    if (auto* rt = dynamic_cast<RectTransform*>(child)) {
      rt->ApplyLayout();
    }
  }
}

void RectTransform::SetFullStretch() {
  mAnchorMin = {0, 0};
  mAnchorMax = {1, 1};
  mPivot = {0.5f, 0.5f};
  mAnchoredPosition = {};
  mSizeDelta = {};
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float size) {
  Rect parent = ParentRect();
  if (horizontal) {
    // The inverse of Size: a width of 150 in a parent of 200 with anchors 0..1 stores -50.
    mSizeDelta.x = size - parent.width * (mAnchorMax.x - mAnchorMin.x);
  } else {
    mSizeDelta.y = size - parent.height * (mAnchorMax.y - mAnchorMin.y);
  }
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
  Rect r = GetRect();
  corners[0] = TransformPoint({r.x, r.y, 0});
  corners[1] = TransformPoint({r.x, r.y + r.height, 0});
  corners[2] = TransformPoint({r.x + r.width, r.y + r.height, 0});
  corners[3] = TransformPoint({r.x + r.width, r.y, 0});
}

void RectTransform::SetLayoutLocalPosition(Vector3 local) {
  const Vector3 layout = LayoutPosition();
  // Adding the difference makes LayoutPosition return this x and y from now on.
  mAnchoredPosition += Vector2{local.x - layout.x, local.y - layout.y};
  SetLocalPosition(local);
}

Rect RectTransform::ScreenRect() const {
  return UiSystem::ScreenRect(*this);
}

bool RectTransform::ScreenPointToLocalPoint(Vector2 screen, const Camera* camera,
                                            Vector2& local) const {
  if (Affine2D to_screen; UiSystem::LocalToScreen(*this, to_screen)) {
    Affine2D inverse;
    if (!to_screen.Inverse(inverse)) {
      return false;
    }
    local = inverse.Apply(screen);
    return true;
  }
  if (!camera) {
    Vector3 p = InverseTransformPoint({screen.x, screen.y, 0});
    local = {p.x, p.y};
    return true;
  }
  // Intersect the camera ray with this rectangle's plane.
  Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
  Vector3 normal = TransformDirection(Vector3::Forward());
  Vector3 origin = Position();
  float denom = Vector3::Dot(normal, ray.direction);
  // A ray almost parallel to the plane has no usable crossing, and the division below would blow
  // up.
  if (std::abs(denom) < 1e-6f) {
    return false;
  }
  float t = Vector3::Dot(origin - ray.origin, normal) / denom;
  if (t < 0) {
    return false;
  }
  Vector3 p = InverseTransformPoint(ray.GetPoint(t));
  local = {p.x, p.y};
  return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screen, const Camera* camera) const {
  Vector2 local;
  return ScreenPointToLocalPoint(screen, camera, local) && GetRect().Contains(local);
}

}  // namespace Engine
