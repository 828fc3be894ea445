/*
 * Keeps two placements for each registered HUD rectangle, the one it had when added and a
 * landscape one, and writes the fitting one back when the root canvas changes size. Add and
 * SetTouch store data and clear mAppliedSize. Refresh, run on enable and in late update, compares
 * the canvas size with mAppliedSize and calls Apply when they differ.
 */
#include "mission/hud_layout.h"

#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "input/touch.h"

namespace Game {

namespace {

HudLayout::Place PlaceOf(const Engine::RectTransform& rect) {
  return {rect.mAnchorMin, rect.mAnchorMax, rect.mAnchoredPosition, rect.mSizeDelta};
}

void Put(Engine::RectTransform& rect, const HudLayout::Place& place) {
  rect.mAnchorMin = place.anchor_min;
  rect.mAnchorMax = place.anchor_max;
  rect.mAnchoredPosition = place.position;
  rect.mSizeDelta = place.size;
}

// A corner in the canvas's centred units.
Engine::Vector2 FromCentre(HudLayout::Corner corner, Engine::Vector2 canvas_size) {
  // On a canvas 1600 wide, an anchor x of 1 with an offset of -200 gives 0.5 * 1600 - 200 = 600.
  return {(corner.anchor.x - 0.5f) * canvas_size.x + corner.offset.x,
          (corner.anchor.y - 0.5f) * canvas_size.y + corner.offset.y};
}

}  // namespace

void HudLayout::Add(Engine::RectTransform* rect, const Place& landscape) {
  if (rect) {
    mPieces.push_back({rect, PlaceOf(*rect), landscape});
    // Clearing the applied size makes the next Refresh lay out again even if the canvas has not
    // changed.
    mAppliedSize = {};
  }
}

void HudLayout::SetTouch(App::Input::Touch* touch, Corner landscape_min, Corner landscape_max) {
  mTouch = touch;
  if (touch) {
    // The portrait corners are read here, so call this while the pad still has its portrait
    // rectangle.
    mTouchPortraitMin = touch->RectMin();
    mTouchPortraitMax = touch->RectMax();
  }
  mTouchLandscapeMin = landscape_min;
  mTouchLandscapeMax = landscape_max;
  mAppliedSize = {};
}

void HudLayout::OnEnable() {
  Refresh();
}

void HudLayout::LateUpdate() {
  Refresh();
}

void HudLayout::Refresh() {
  const Engine::Canvas* canvas = GetGameObject()->GetComponentInParent<Engine::Canvas>();
  Engine::Canvas* root = canvas ? canvas->RootCanvas() : nullptr;
  Engine::RectTransform* rect = root ? root->SyncRootRect() : nullptr;
  if (!rect) {
    return;
  }
  const Engine::Vector2 size{rect->GetRect().width, rect->GetRect().height};
  if (size.x > 0 && size.y > 0 && !(size == mAppliedSize)) {
    Apply(size);
  }
}

void HudLayout::Apply(Engine::Vector2 canvas_size) {
  mAppliedSize = canvas_size;
  mOrientation = OrientationOf(canvas_size);
  const bool wide = mOrientation == Orientation::Landscape;
  for (const Piece& piece : mPieces) {
    if (Engine::RectTransform* rect = piece.rect.Get()) {
      Put(*rect, wide ? piece.landscape : piece.portrait);
    }
  }
  if (App::Input::Touch* touch = mTouch.Get()) {
    touch->SetRectMin(wide ? FromCentre(mTouchLandscapeMin, canvas_size) : mTouchPortraitMin);
    touch->SetRectMax(wide ? FromCentre(mTouchLandscapeMax, canvas_size) : mTouchPortraitMax);
  }
}

}  // namespace Game
