#pragma once

#include <memory>

#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"

namespace Engine {

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// The root of a UI tree. Canvases draw in sorting order; a screen-space
// camera canvas is drawn by its render camera, in its viewport.
class Canvas : public Behaviour {
 public:
  CanvasRenderMode mRenderMode = CanvasRenderMode::ScreenSpaceCamera;
  Ref<Camera> mWorldCamera;
  int mSortingOrder = 0;
  float mPlaneDistance = 100.0f;

  // The canvas scale factor set by its scaler (1 without one).
  float ScaleFactor() const;
};

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };

// Scales a canvas so that the reference resolution fits its target area,
// blending the width and height fits by `mMatchWidthOrHeight` (0 = width).
class CanvasScaler : public Behaviour {
 public:
  CanvasScaleMode mUiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  Vector2 mReferenceResolution{800.0f, 600.0f};
  float mMatchWidthOrHeight = 0.0f;
  float mScaleFactor = 1.0f;  // for ConstantPixelSize

  // The scale for a target area of `width` x `height` pixels.
  float ComputeScale(float width, float height) const;
};

// Something drawn on a canvas, tinted by its colour. `mRaycastTarget`
// makes it catch pointer presses.
class Graphic : public Behaviour {
 public:
  Color mColor = Color::White();
  bool mRaycastTarget = true;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A sprite (or a plain rectangle without one), optionally sliced or filled.
class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> mSprite;
  ImageType mType = ImageType::Simple;
  FillMethod mFillMethod = FillMethod::Horizontal;
  float mFillAmount = 1.0f;
  int mFillOrigin = 0;  // 0 = left/bottom
  bool mPreserveAspect = false;
};

// A texture drawn with UV coordinates of its own.
class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture> mTexture;
  Rect mUvRect{0, 0, 1, 1};
};

}  // namespace Engine
