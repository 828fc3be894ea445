#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"

namespace Engine {

float Canvas::ScaleFactor() const {
  auto* scaler = GetComponent<CanvasScaler>();
  if (!scaler) {
    return 1.0f;
  }
  Rect area =
      mRenderMode != CanvasRenderMode::ScreenSpaceOverlay && mWorldCamera
          ? mWorldCamera->PixelRect()
          : Rect{0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
  return scaler->ComputeScale(area.width, area.height);
}

float CanvasScaler::ComputeScale(float width, float height) const {
  if (mUiScaleMode == CanvasScaleMode::ConstantPixelSize) {
    return mScaleFactor;
  }
  if (mReferenceResolution.x <= 0 || mReferenceResolution.y <= 0 || width <= 0 || height <= 0) {
    return 1.0f;
  }
  // Logarithmic blend of the width and height fits.
  const float log_w = std::log2(width / mReferenceResolution.x);
  const float log_h = std::log2(height / mReferenceResolution.y);
  const float match = std::clamp(mMatchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(log_w + (log_h - log_w) * match);
}

}  // namespace Engine
