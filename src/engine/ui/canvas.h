#pragma once

#include <memory>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/ui/ui_mesh.h"

namespace Engine {

class RectTransform;

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// The root of a UI tree. Canvases draw in sorting order; a screen-space
// camera canvas is drawn by its render camera, in its viewport (without a
// camera it behaves as an overlay). Overlay canvases draw after every camera
// canvas. World-space canvases are not drawn. A nested canvas with
// `mOverrideSorting` draws in a list of its own, at its own sorting order;
// other nested canvases are part of their parent's.
class Canvas : public Behaviour {
 public:
  CanvasRenderMode mRenderMode = CanvasRenderMode::ScreenSpaceCamera;
  Ref<Camera> mWorldCamera;
  int mSortingOrder = 0;
  float mPlaneDistance = 100.0f;
  bool mOverrideSorting = false;

  // The canvas scale factor set by its scaler (1 without one); a nested
  // canvas uses its root's.
  float ScaleFactor() const;
  // The pixel area the canvas fills: its camera's viewport, or the screen.
  Rect PixelArea() const;
  // The camera that draws this canvas, or null for an overlay.
  Camera* RenderCamera() const;
  // True when no enabled canvas sits above this one.
  bool IsRootCanvas() const;
  // The top-most enabled canvas at or above this object.
  Canvas* RootCanvas() const;
  // A root screen-space canvas drives its own RectTransform: centred, the
  // size of its area divided by its scale. Done when it or its scaler is
  // enabled, every Update, and by each UI layout pass. Returns the
  // RectTransform, or null when there is nothing to drive.
  RectTransform* SyncRootRect();
  // The same for a canvas already known to be a screen-space root (RootCanvas() of a drawn
  // canvas), without looking up the hierarchy again.
  RectTransform* SyncAsRoot();
  // The scale factor of this canvas as a root: its own scaler's.
  float RootScaleFactor() const;

  // Every enabled canvas, in the order they were enabled.
  static const std::vector<Canvas*>& AllEnabled();

  ~Canvas() override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
};

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };
// How the width and height fits combine: blended by `mMatchWidthOrHeight`, or the smaller
// of the two (the whole reference resolution fits, and the canvas grows along the other side).
enum class CanvasScreenMatchMode { MatchWidthOrHeight, Expand };

// Scales a canvas so that the reference resolution fits its target area,
// blending the width and height fits by `mMatchWidthOrHeight` (0 = width).
class CanvasScaler : public Behaviour {
 public:
  CanvasScaleMode mUiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
  CanvasScreenMatchMode mScreenMatchMode = CanvasScreenMatchMode::MatchWidthOrHeight;
  Vector2 mReferenceResolution{800.0f, 600.0f};
  float mMatchWidthOrHeight = 0.0f;
  float mScaleFactor = 1.0f;  // for ConstantPixelSize

  // The scale for a target area of `width` x `height` pixels.
  float ComputeScale(float width, float height) const;

 protected:
  void OnEnable() override;
};

// Fades and gates a subtree: its alpha multiplies every graphic below,
// `mInteractable` false disables the selectables below, `mBlocksRaycasts`
// false lets pointers pass through the subtree.
class CanvasGroup : public Behaviour {
 public:
  float mAlpha = 1.0f;
  bool mInteractable = true;
  bool mBlocksRaycasts = true;
  bool mIgnoreParentGroups = false;

  // Whether selectables on `object` may react, given every group above it.
  static bool AllowsInteraction(const GameObject* object);
};

// What a graphic needs to know about where it is drawn.
struct UiMeshContext {
  float canvas_scale = 1.0f;  // pixels per canvas unit
  Affine2D to_pixels;         // the graphic's local space to screen pixels
  Rect rect;                  // the graphic's laid-out rectangle (local space)
};

// Something drawn on a canvas, tinted by its colour. `mRaycastTarget`
// makes it catch pointer presses. The tint (driven by selectable
// transitions) multiplies the colour without changing it.
class Graphic : public Behaviour {
 public:
  Color mColor = Color::White();
  bool mRaycastTarget = true;

  RectTransform* GetRectTransform() const;
  Color TintColor() const { return mTint; }
  void SetTintColor(Color tint) { mTint = tint; }
  // mColor times the tint: what the vertices get before group alpha.
  Color DrawColor() const { return mColor * mTint; }

  // Appends the geometry in local space (origin at the pivot), coloured by
  // `color` (the draw colour with group alpha applied).
  virtual void PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color);
  // Whether a local point counts as a hit; the rectangle by default.
  virtual bool IsRaycastLocationValid(Vector2 local) const;
  // False for graphics that may draw beyond their rectangle (overflowing
  // text); the others are culled when their rectangle is clipped away.
  virtual bool StaysInsideRect() const { return true; }

 protected:
  Color mTint = Color::White();
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A sprite (or a plain rectangle without one), optionally sliced or filled.
// Fill origins: horizontal 0 = left, 1 = right; vertical 0 = bottom, 1 = top;
// radial 0 = bottom, 1 = right, 2 = top, 3 = left.
class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> mSprite;
  ImageType mType = ImageType::Simple;
  FillMethod mFillMethod = FillMethod::Horizontal;
  float mFillAmount = 1.0f;
  int mFillOrigin = 0;
  bool mFillClockwise = true;
  bool mFillCenter = true;  // sliced: draw the middle part
  bool mPreserveAspect = false;
  // Sliced: border pixels per canvas unit divisor (2 halves the borders).
  float mPixelsPerUnitMultiplier = 1.0f;

  // Sizes the rectangle to the sprite's pixel size.
  void SetNativeSize();
  void PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) override;

 private:
  void AddSimple(UiMesh& mesh, Rect rect, Color32 color) const;
  void AddSliced(UiMesh& mesh, Rect rect, Color32 color) const;
  void AddFilled(UiMesh& mesh, Rect rect, Color32 color) const;
  void AddRadial(UiMesh& mesh, Rect rect, Rect uv, Color32 color) const;
};

// A texture drawn with UV coordinates of its own.
class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture> mTexture;
  Rect mUvRect{0, 0, 1, 1};

  void PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) override;
};

// Clips everything below it to its rectangle (its own graphic is drawn
// unclipped). Clipping is rectangular: the pixel bounds of the rectangle.
class RectMask2D : public Behaviour {
 public:
  Vector4 mPadding;  // left, bottom, right, top, in local units, shrinks the clip
};

// Clips its children to its rectangle like RectMask2D; with
// `mShowMaskGraphic` false the graphic on the same object is not drawn but
// still catches pointers.
class Mask : public Behaviour {
 public:
  bool mShowMaskGraphic = true;
};

}  // namespace Engine
