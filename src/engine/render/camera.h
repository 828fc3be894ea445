#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/ray.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"

namespace Engine {

enum class CameraRenderType { Base, Overlay };
enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };

// A view into the world. Its viewport is normalised to the screen; overlay
// cameras draw after the base camera whose stack lists them.
class Camera : public Behaviour {
 public:
  ~Camera() override;

  float mFieldOfView = 60.0f;  // vertical, degrees
  float mNearClipPlane = 0.3f;
  float mFarClipPlane = 1000.0f;
  bool mOrthographic = false;
  float mOrthographicSize = 5.0f;  // half height in world units
  Rect mRect{0, 0, 1, 1};
  float mDepth = 0;
  CameraRenderType mRenderType = CameraRenderType::Base;
  std::vector<Ref<Camera>> mCameraStack;
  CameraClearFlags mClearFlags = CameraClearFlags::SolidColor;
  Color mBackgroundColor{0.02f, 0.03f, 0.08f, 1.0f};
  uint32_t mCullingMask = 0xffffffffu;

  // The first enabled camera tagged "MainCamera".
  static Camera* main();
  // Every enabled camera, in creation order.
  static const std::vector<Camera*>& AllCameras();

  Rect PixelRect() const;
  float Aspect() const;
  Matrix4x4 WorldToCameraMatrix() const;  // right-handed view space, looking down -z
  Matrix4x4 ProjectionMatrix() const;

  // Viewport points are (0..1, 0..1, distance in front of the camera).
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

}  // namespace Engine
