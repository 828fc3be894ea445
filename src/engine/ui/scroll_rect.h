#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace Engine {

enum class ScrollMovementType { Unrestricted, Elastic, Clamped };

// Scrolls `mContent` (a child of the viewport) by dragging, with inertia
// after release and an elastic pull back inside the viewport. Positions
// move the content's anchored position; the viewport (this object's rect
// without one) clips the content (a RectMask2D is added when it has none).
// Normalised positions run 0..1: 0 = left / bottom, 1 = right / top.
// Runs on unscaled time.
class ScrollRect : public Behaviour, public IDragHandler, public IScrollHandler {
 public:
  Ref<RectTransform> mContent;
  Ref<RectTransform> mViewport;
  bool mHorizontal = true;
  bool mVertical = true;
  ScrollMovementType mMovementType = ScrollMovementType::Elastic;
  float mElasticity = 0.1f;  // seconds to settle back
  bool mInertia = true;
  float mDecelerationRate = 0.135f;  // velocity kept per second
  float mScrollSensitivity = 1.0f;   // content units per wheel step
  std::function<void(Vector2)> onValueChanged;

  Vector2 Velocity() const { return mVelocity; }
  void SetVelocity(Vector2 velocity) { mVelocity = velocity; }
  void StopMovement() { mVelocity = {}; }
  bool IsDragging() const { return mDragging; }

  Vector2 NormalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
  float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
  void SetHorizontalNormalizedPosition(float value);
  void SetVerticalNormalizedPosition(float value);

  void OnInitializePotentialDrag(PointerEventData& event) override;
  void OnBeginDrag(PointerEventData& event) override;
  void OnDrag(PointerEventData& event) override;
  void OnEndDrag(PointerEventData& event) override;
  void OnScroll(PointerEventData& event) override;

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  RectTransform* ViewRect() const;
  // The viewport's rect and the content's bounds, both in viewport space.
  bool Bounds(Rect& view, Rect& content) const;
  // How far the content must move (after moving by `delta`) to sit inside.
  Vector2 CalculateOffset(Vector2 delta) const;
  void SetContentPosition(Vector2 position);
  void SetNormalized(int axis, float value);
  void NotifyIfMoved();

  Vector2 mVelocity;
  bool mDragging = false;
  Vector2 mPointerStart;
  Vector2 mContentStart;
  Vector2 mPrevPosition;
  Vector2 mLastNormalized{-1, -1};
};

}  // namespace Engine
