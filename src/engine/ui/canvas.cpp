/*
 * Works out which canvas heads a UI tree, how many pixels one canvas unit covers, and how large
 * the head's RectTransform must be. Enabling a canvas puts it in a shared list and sizes it, and
 * each Update sizes it again, so a changed screen, viewport or scaler setting is picked up there.
 * Sizing takes the pixel area, divides it by the scale and writes the result to the rectangle. The
 * interaction check for groups uses the same kind of walk up the parents.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace Engine {
namespace {

std::vector<Canvas*>& EnabledCanvases() {
  static std::vector<Canvas*> canvases;
  return canvases;
}

// Canvases are looked up in place: markers ask for the root canvas every frame.
template <class Visit>
void ForEachCanvasUpFrom(const Transform* from, Visit visit) {
  for (const Transform* t = from; t; t = t->Parent()) {
    for (const auto& component : t->GetGameObject()->Components()) {
      if (auto* c = ComponentAs<Canvas>(component.get()); c && !c->IsDestroying()) {
        if (!visit(*c)) {
          return;
        }
      }
    }
  }
}

}  // namespace

// This is the live list, so enabling or disabling a canvas while looping over it invalidates the
// loop's iterators.
const std::vector<Canvas*>& Canvas::AllEnabled() {
  return EnabledCanvases();
}

Canvas::~Canvas() {
  std::erase(EnabledCanvases(), this);
}

float Canvas::ScaleFactor() const {
  const Canvas* root = RootCanvas();
  // The root is null only when this canvas is being destroyed and no enabled one sits above it.
  return (root ? root : this)->RootScaleFactor();
}

float Canvas::RootScaleFactor() const {
  auto* scaler = GetComponent<CanvasScaler>();
  if (!scaler) {
    return 1.0f;
  }
  const Rect area = PixelArea();
  return scaler->ComputeScale(area.width, area.height);
}

Camera* Canvas::RenderCamera() const {
  if (mRenderMode != CanvasRenderMode::ScreenSpaceCamera) {
    return nullptr;
  }
  return mWorldCamera.Get();
}

Rect Canvas::PixelArea() const {
  if (const Camera* camera = RenderCamera()) {
    return camera->PixelRect();
  }
  return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}

bool Canvas::IsRootCanvas() const {
  bool root = true;
  ForEachCanvasUpFrom(GetTransform()->Parent(), [&](Canvas& c) {
    // An enabled canvas above ends the walk; disabled ones are passed over. Whether this canvas
    // itself is enabled plays no part.
    root = !c.IsActiveAndEnabled();
    return root;
  });
  return root;
}

Canvas* Canvas::RootCanvas() const {
  Canvas* root = nullptr;
  ForEachCanvasUpFrom(GetTransform(), [&](Canvas& c) {
    // The walk never stops early, so the last match, the top-most, wins. Accepting `this` makes a
    // disabled canvas with no enabled canvas above its own root.
    if (c.IsActiveAndEnabled() || &c == this) {
      root = &c;
    }
    return true;
  });
  return root;
}

RectTransform* Canvas::SyncRootRect() {
  if (mRenderMode == CanvasRenderMode::WorldSpace || !IsRootCanvas()) {
    return nullptr;
  }
  return SyncAsRoot();
}

RectTransform* Canvas::SyncAsRoot() {
  auto* rt = dynamic_cast<RectTransform*>(GetTransform());
  const Rect area = PixelArea();
  const float scale = RootScaleFactor();
  // Written as !(scale > 0) so that NaN is rejected too.
  if (!rt || area.width <= 0 || area.height <= 0 || !(scale > 0)) {
    return nullptr;
  }
  rt->mAnchorMin = rt->mAnchorMax = {0.5f, 0.5f};
  rt->mPivot = {0.5f, 0.5f};
  rt->mAnchoredPosition = {};
  // A 1600 x 1200 area at scale 2 gives a canvas of 800 x 600 units.
  rt->mSizeDelta = {area.width / scale, area.height / scale};
  return rt;
}

void Canvas::OnEnable() {
  EnabledCanvases().push_back(this);
  SyncRootRect();
}

void Canvas::OnDisable() {
  std::erase(EnabledCanvases(), this);
}

void Canvas::Update() {
  SyncRootRect();
}

void CanvasScaler::OnEnable() {
  if (auto* canvas = GetComponent<Canvas>()) {
    // Without this, a scaler enabled after its canvas would take effect only at the next Update.
    canvas->SyncRootRect();
  }
}

float CanvasScaler::ComputeScale(float width, float height) const {
  if (mUiScaleMode == CanvasScaleMode::ConstantPixelSize) {
    return mScaleFactor > 0 ? mScaleFactor : 1.0f;
  }
  if (mReferenceResolution.x <= 0 || mReferenceResolution.y <= 0 || width <= 0 || height <= 0) {
    return 1.0f;
  }
  if (mScreenMatchMode == CanvasScreenMatchMode::Expand) {
    // For 1600 x 900 against 800 x 600 the fits are 2 and 1.5; 1.5 is used.
    return std::min(width / mReferenceResolution.x, height / mReferenceResolution.y);
  }
  // Logarithmic blend of the width and height fits.
  const float log_w = std::log2(width / mReferenceResolution.x);
  const float log_h = std::log2(height / mReferenceResolution.y);
  const float match = std::clamp(mMatchWidthOrHeight, 0.0f, 1.0f);
  // Fits of 2 and 0.5 with match 0.5 have logs 1 and -1, which blend to 0 and so to scale 1; a
  // plain average would give 1.25.
  return std::exp2(log_w + (log_h - log_w) * match);
}

bool CanvasGroup::AllowsInteraction(const GameObject* object) {
  // Walks components in place: selectables ask this every frame.
  for (const Transform* t = object ? object->GetTransform() : nullptr; t; t = t->Parent()) {
    for (const auto& c : t->GetGameObject()->Components()) {
      const auto* group = dynamic_cast<const CanvasGroup*>(c.get());
      if (!group || !group->IsActiveAndEnabled()) {
        continue;
      }
      // Tested before the ignore flag, so a group that is not interactable blocks even when it
      // ignores its parents.
      if (!group->mInteractable) {
        return false;
      }
      if (group->mIgnoreParentGroups) {
        return true;
      }
    }
  }
  return true;
}

RectTransform* Graphic::GetRectTransform() const {
  return dynamic_cast<RectTransform*>(GetTransform());
}

void Graphic::PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) {
  mesh.AddQuad(nullptr, context.rect, {0, 0, 1, 1}, color.ToRGBA8());
}

bool Graphic::IsRaycastLocationValid(Vector2 local) const {
  const RectTransform* rt = GetRectTransform();
  return rt && rt->GetRect().Contains(local);
}

}  // namespace Engine
