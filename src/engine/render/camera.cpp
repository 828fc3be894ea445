/*
 * Keeps the list of enabled cameras and converts points between world, viewport and screen pixels.
 * Screen conversions go through viewport space, so the perspective and orthographic arithmetic
 * sits in one pair of functions that undo each other. OnEnable fills the list, OnDisable and the
 * destructor take a camera out; it holds bare pointers and owns nothing.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/math/mathf.h"

namespace Engine {
namespace {

std::vector<Camera*>& EnabledCameras() {
  static std::vector<Camera*> cameras;
  return cameras;
}

}  // namespace

Camera::~Camera() {
  std::erase(EnabledCameras(), this);
}

// Appending makes the list order the order of enabling: a camera switched off and on again moves
// to the end, which can change what main() finds first.
void Camera::OnEnable() {
  EnabledCameras().push_back(this);
}
void Camera::OnDisable() {
  std::erase(EnabledCameras(), this);
}

Camera* Camera::main() {
  for (Camera* c : EnabledCameras()) {
    if (c->GetGameObject()->CompareTag("MainCamera")) {
      return c;
    }
  }
  return nullptr;
}

const std::vector<Camera*>& Camera::AllCameras() {
  return EnabledCameras();
}

Rect Camera::PixelRect() const {
  const float w = static_cast<float>(Screen::width());
  const float h = static_cast<float>(Screen::height());
  return {mRect.x * w, mRect.y * h, mRect.width * w, mRect.height * h};
}

float Camera::Aspect() const {
  Rect r = PixelRect();
  return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::WorldToCameraMatrix() const {
  const Transform* t = GetTransform();
  // Unit scale keeps the object's own scale out of the view. The inverse gives camera space with
  // +z ahead, and the flip then turns ahead into -z.
  Matrix4x4 camera_to_world = Matrix4x4::TRS(t->Position(), t->Rotation(), Vector3::One());
  return Matrix4x4::Scale({1, 1, -1}) * camera_to_world.Inverse();
}

Matrix4x4 Camera::ProjectionMatrix() const {
  if (mOrthographic) {
    const float half_h = mOrthographicSize;
    const float half_w = half_h * Aspect();
    return Matrix4x4::Ortho(-half_w, half_w, -half_h, half_h, mNearClipPlane, mFarClipPlane);
  }
  return Matrix4x4::Perspective(mFieldOfView, Aspect(), mNearClipPlane, mFarClipPlane);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
  const Transform* t = GetTransform();
  Vector3 local = Quaternion::Inverse(t->Rotation()) * (world - t->Position());
  // In perspective the half height grows with depth: at 60 degrees and z 10 it is about 5.77. With
  // aspect 2, half_w is 11.55, so local.x 5.77 gives 0.75. A point behind the camera keeps its
  // negative z and comes out mirrored in x and y.
  float half_h =
      mOrthographic ? mOrthographicSize : std::tan(mFieldOfView * 0.5f * Mathf::Deg2Rad) * local.z;
  // A point in the camera's own plane would otherwise divide by zero.
  if (half_h == 0.0f) {
    half_h = 1e-6f;
  }
  const float half_w = half_h * Aspect();
  return {(local.x / half_w + 1.0f) * 0.5f, (local.y / half_h + 1.0f) * 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
  const Transform* t = GetTransform();
  const float half_h = mOrthographic ? mOrthographicSize
                                     : std::tan(mFieldOfView * 0.5f * Mathf::Deg2Rad) * viewport.z;
  const float half_w = half_h * Aspect();
  Vector3 local{(viewport.x * 2.0f - 1.0f) * half_w, (viewport.y * 2.0f - 1.0f) * half_h,
                viewport.z};
  return t->Position() + t->Rotation() * local;
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
  Rect r = PixelRect();
  return {r.x + viewport.x * r.width, r.y + viewport.y * r.height, viewport.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
  Rect r = PixelRect();
  return {r.width > 0 ? (screen.x - r.x) / r.width : 0.0f,
          r.height > 0 ? (screen.y - r.y) / r.height : 0.0f, screen.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
  if (mOrthographic) {
    Vector3 origin = ViewportToWorldPoint({viewport.x, viewport.y, mNearClipPlane});
    return Ray(origin, GetTransform()->Forward());
  }
  // Perspective rays leave the eye. Depth 1 just fixes the direction; depth 0 would give back the
  // eye itself and a zero direction.
  const Vector3 origin = GetTransform()->Position();
  Vector3 target = ViewportToWorldPoint({viewport.x, viewport.y, 1.0f});
  return Ray(origin, target - origin);
}

Ray Camera::ScreenPointToRay(Vector3 screen) const {
  return ViewportPointToRay(ScreenToViewportPoint(screen));
}

}  // namespace Engine
