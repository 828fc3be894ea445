/*
 * Keeps a number within a range and ties it to the anchors of a fill and a handle. Pointer input
 * becomes a fraction of the track, then a value, and passes through Set, which stores it, redraws
 * and notifies. Direction matters only where fractions meet the layout, in UpdateVisuals and
 * UpdateDrag.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace Engine {

float Slider::ClampValue(float value) const {
  // The limits may be given in reverse, but std::clamp needs them ordered.
  const float lo = std::min(mMinValue, mMaxValue);
  const float hi = std::max(mMinValue, mMaxValue);
  value = std::clamp(std::isfinite(value) ? value : lo, lo, hi);
  return mWholeNumbers ? std::round(value) : value;
}

float Slider::Value() const {
  // Clamped again on reading, so changed limits take effect without a new SetValue.
  return ClampValue(mValue);
}

void Slider::SetValue(float value) {
  Set(value, true);
}

void Slider::SetValueWithoutNotify(float value) {
  Set(value, false);
}

float Slider::NormalizedValue() const {
  if (mMaxValue == mMinValue) {
    return 0.0f;
  }
  // Also works for a reversed range: from 10 to 0, a value of 2.5 gives -7.5 / -10 = 0.75.
  return std::clamp((Value() - mMinValue) / (mMaxValue - mMinValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float normalized) {
  SetValue(mMinValue + (mMaxValue - mMinValue) * std::clamp(normalized, 0.0f, 1.0f));
}

void Slider::Set(float value, bool notify) {
  const float clamped = ClampValue(value);
  const bool changed = clamped != Value();
  mValue = clamped;
  // Redrawn even when the value is unchanged, because the limits or direction may have changed.
  UpdateVisuals();
  if (changed && notify && onValueChanged) {
    const auto handler = onValueChanged;
    handler(clamped);
  }
}

int Slider::Axis() const {
  return mDirection == SliderDirection::LeftToRight || mDirection == SliderDirection::RightToLeft
             ? 0
             : 1;
}

bool Slider::Reversed() const {
  return mDirection == SliderDirection::RightToLeft || mDirection == SliderDirection::TopToBottom;
}

void Slider::UpdateVisuals() {
  const int axis = Axis();
  const float v = NormalizedValue();
  if (RectTransform* fill = mFillRect.Get()) {
    Vector2 lo{0, 0}, hi{1, 1};
    if (Reversed()) {
      // At 0.25 a reversed fill covers 0.75..1, growing from the far end.
      lo[axis] = 1 - v;
    } else {
      hi[axis] = v;
    }
    fill->mAnchorMin = lo;
    fill->mAnchorMax = hi;
  }
  if (RectTransform* handle = mHandleRect.Get()) {
    Vector2 lo{0, 0}, hi{1, 1};
    // Equal anchors pin the handle to one point along the axis while it stretches across the
    // other.
    lo[axis] = hi[axis] = Reversed() ? 1 - v : v;
    handle->mAnchorMin = lo;
    handle->mAnchorMax = hi;
  }
}

RectTransform* Slider::ClickRect() const {
  for (const RectTransform* part : {mHandleRect.Get(), mFillRect.Get()}) {
    if (part) {
      // The parts are anchored in their parent, so fractions of that rectangle match what
      // UpdateVisuals draws.
      if (auto* parent = dynamic_cast<RectTransform*>(part->Parent())) {
        return parent;
      }
    }
  }
  return dynamic_cast<RectTransform*>(GetTransform());
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

void Slider::OnPointerDown(PointerEventData& event) {
  Selectable::OnPointerDown(event);
  if (!IsInteractable()) {
    return;
  }
  // Pressing the handle keeps it under the finger; elsewhere it jumps there.
  mOffset = {};
  Vector2 local;
  if (RectTransform* handle = mHandleRect.Get();
      handle && handle->ContainsScreenPoint(event.position, nullptr) &&
      event.ScreenToLocal(*handle, local)) {
    // Remembers where the handle was gripped, relative to its pivot; the value doesn't change
    // until the pointer moves.
    mOffset = local;
    return;
  }
  UpdateDrag(event);
}

void Slider::OnInitializePotentialDrag(PointerEventData& event) {
  // Lets small movements adjust the value straight away.
  event.use_drag_threshold = false;
}

void Slider::OnDrag(PointerEventData& event) {
  if (IsInteractable()) {
    UpdateDrag(event);
  }
}

void Slider::UpdateDrag(const PointerEventData& event) {
  RectTransform* area = ClickRect();
  Vector2 local;
  if (!area || !event.ScreenToLocal(*area, local)) {
    return;
  }
  const Rect rect = area->GetRect();
  const int axis = Axis();
  const float size = axis == 0 ? rect.width : rect.height;
  if (size <= 0) {
    return;
  }
  const float start = axis == 0 ? rect.x : rect.y;
  // On a track 200 wide starting at -100, a pointer at 60 gripping 10 right of the pivot gives (60
  // - 10 + 100) / 200 = 0.75.
  const float t = std::clamp((local[axis] - mOffset[axis] - start) / size, 0.0f, 1.0f);
  SetNormalizedValue(Reversed() ? 1 - t : t);
}

}  // namespace Engine
