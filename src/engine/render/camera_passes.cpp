/*
 * Turns enabled cameras into the ordered passes a frame draws. BuildCameraPasses gathers the
 * usable base cameras of one world, sorts them by depth, and emits a pass for a base followed by
 * its overlays. MakePass fills in the matrices, frustum and mask, and CameraPass::Sees later culls
 * with the last two. The camera pointers in a pass are borrowed.
 */
#include "engine/render/camera_passes.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"

namespace Engine {
namespace {

// The camera's normalised rect in whole pixels, clipped to the target.
Rect PixelViewport(const Camera& camera, int width, int height) {
  const Rect r = camera.mRect;
  // Edges are rounded, not sizes, so neighbours share an edge: at width 101, rects 0..0.5 and
  // 0.5..1 meet at 51 and become 51 and 50 pixels wide. The min and max accept negative sizes.
  const float x0 =
      std::clamp(std::round(std::min(r.x, r.x + r.width) * width), 0.0f, static_cast<float>(width));
  const float y0 = std::clamp(std::round(std::min(r.y, r.y + r.height) * height), 0.0f,
                              static_cast<float>(height));
  const float x1 =
      std::clamp(std::round(std::max(r.x, r.x + r.width) * width), 0.0f, static_cast<float>(width));
  const float y1 = std::clamp(std::round(std::max(r.y, r.y + r.height) * height), 0.0f,
                              static_cast<float>(height));
  return Rect::MinMaxRect(x0, y0, x1, y1);
}

bool Usable(const Camera* camera, const World& world) {
  return camera && camera->IsActiveAndEnabled() && !camera->IsDestroying() &&
         camera->GetGameObject()->GetWorld() == &world;
}

CameraPass MakePass(Camera& camera, Rect viewport, bool overlay) {
  CameraPass pass;
  pass.camera = &camera;
  pass.overlay = overlay;
  pass.viewport = viewport;
  pass.view = camera.WorldToCameraMatrix();
  // The caller has already dropped viewports below one pixel, so the division is defined.
  pass.projection = CameraProjection(camera, viewport.width / viewport.height);
  pass.view_projection = pass.projection * pass.view;
  // Planes taken from the combined matrix are in world space, so Sees expects world bounds.
  pass.frustum = CalculateFrustumPlanes(pass.view_projection);
  pass.culling_mask = camera.mCullingMask;
  const Transform* t = camera.GetTransform();
  pass.eye = {t->Position(), t->Right(), t->Up(), t->Forward()};
  return pass;
}

}  // namespace

bool CameraPass::Sees(int layer, const Bounds& bounds) const {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
  if (layer < 0 || layer >= 32 || (culling_mask & (1u << layer)) == 0) {
    return false;
  }
  return TestPlanesAABB(frustum, bounds);
}

Matrix4x4 CameraProjection(const Camera& camera, float aspect) {
  // The negated comparison also catches NaN; zero, negative and infinite aspects become 1 as well.
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) {
    aspect = 1.0f;
  }
  if (camera.mOrthographic) {
    const float half_h = camera.mOrthographicSize;
    const float half_w = half_h * aspect;
    return Matrix4x4::Ortho(-half_w, half_w, -half_h, half_h, camera.mNearClipPlane,
                            camera.mFarClipPlane);
  }
  return Matrix4x4::Perspective(camera.mFieldOfView, aspect, camera.mNearClipPlane,
                                camera.mFarClipPlane);
}

void BuildCameraPasses(const World& world, int target_width, int target_height,
                       std::vector<CameraPass>& out) {
  out.clear();
  // Kept between calls to reuse its storage, so calls must not overlap on several threads.
  static std::vector<Camera*> bases;
  bases.clear();
  for (Camera* camera : Camera::AllCameras()) {
    if (Usable(camera, world) && camera->mRenderType == CameraRenderType::Base) {
      bases.push_back(camera);
    }
  }
  // By depth, equal depths in order; an insertion sort: a handful of cameras, and unlike
  // std::stable_sort it needs no buffer.
  for (size_t i = 1; i < bases.size(); ++i) {
    Camera* camera = bases[i];
    size_t j = i;
    for (; j > 0 && camera->mDepth < bases[j - 1]->mDepth; --j) {
      bases[j] = bases[j - 1];
    }
    bases[j] = camera;
  }
  for (Camera* base : bases) {
    const Rect viewport = PixelViewport(*base, target_width, target_height);
    // Skipping a base drops its overlays too, since they have no viewport of their own here.
    if (viewport.width < 1.0f || viewport.height < 1.0f) {
      continue;
    }
    out.push_back(MakePass(*base, viewport, false));
    for (const Ref<Camera>& ref : base->mCameraStack) {
      Camera* overlay = ref.Get();
      if (Usable(overlay, world) && overlay->mRenderType == CameraRenderType::Overlay) {
        out.push_back(MakePass(*overlay, viewport, true));
      }
    }
  }
}

}  // namespace Engine
