#pragma once

#include <functional>

#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace Engine {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

// A value between `mMinValue` and `mMaxValue` set by pressing or dragging
// along the slider. The fill rect's anchors span up to the value and the
// handle's anchors sit at it; both are positioned in their parent, which is
// also the area a press maps onto (the slider's own rect without them).
class Slider : public Selectable, public IDragHandler {
 public:
  Ref<RectTransform> mFillRect;
  Ref<RectTransform> mHandleRect;
  SliderDirection mDirection = SliderDirection::LeftToRight;
  float mMinValue = 0.0f;
  float mMaxValue = 1.0f;
  bool mWholeNumbers = false;
  std::function<void(float)> onValueChanged;

  float Value() const;
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  float NormalizedValue() const;
  void SetNormalizedValue(float normalized);

  void OnPointerDown(PointerEventData& event) override;
  void OnInitializePotentialDrag(PointerEventData& event) override;
  void OnDrag(PointerEventData& event) override;

 protected:
  void OnEnable() override;

 private:
  float ClampValue(float value) const;
  void Set(float value, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& event);
  RectTransform* ClickRect() const;
  int Axis() const;
  bool Reversed() const;

  float mValue = 0.0f;
  Vector2 mOffset;  // where in the handle the press landed
};

}  // namespace Engine
