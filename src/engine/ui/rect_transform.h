#pragma once

#include "engine/core/transform.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace Engine {

// A Transform laid out in its parent's rectangle: anchors (normalised in the
// parent), pivot (normalised in itself), anchored position of the pivot
// relative to the anchors, and size delta beyond the anchors' span.
class RectTransform : public Transform {
 public:
  Vector2 mAnchorMin{0.5f, 0.5f};
  Vector2 mAnchorMax{0.5f, 0.5f};
  Vector2 mPivot{0.5f, 0.5f};
  Vector2 mAnchoredPosition;
  Vector2 mSizeDelta{100.0f, 100.0f};

  // The rectangle in local space (origin at the pivot).
  Rect GetRect() const;
  Vector2 Size() const;
  // The rectangle of the parent RectTransform, or of the size delta alone.
  Rect ParentRect() const;
  // Local position implied by the anchors (z kept).
  Vector3 LayoutPosition() const;
  // Applies LayoutPosition to this transform and every RectTransform below.
  void ApplyLayout();

  // Moves the rectangle to a local position through its anchored position,
  // so that the next layout keeps it there (layout owns LocalPosition).
  void SetLayoutLocalPosition(Vector3 local);
  // The rectangle's bounds in screen pixels (empty outside screen-space canvases).
  Rect ScreenRect() const;

  void SetFullStretch();  // anchors 0..1, no size delta, centred
  void SetSizeWithCurrentAnchors(bool horizontal, float size);
  // The four corners in world space: bottom-left, top-left, top-right, bottom-right.
  void GetWorldCorners(Vector3 corners[4]) const;
  // A point of the screen (pixels) in this rectangle's local space. Under a
  // screen-space canvas the canvas mapping is used and `camera` is ignored;
  // otherwise the point is seen through `camera` (false when behind it), or
  // taken as a world point without one.
  bool ScreenPointToLocalPoint(Vector2 screen, const class Camera* camera, Vector2& local) const;
  bool ContainsScreenPoint(Vector2 screen, const class Camera* camera) const;
};

}  // namespace Engine
