/*
 * Moves a content rectangle behind a viewport in response to drags, the wheel, code and leftover
 * velocity. Bounds brings both rectangles into viewport space, and CalculateOffset turns them into
 * the correction that closes any gap at an edge. A drag places the content from positions captured
 * at its start, while LateUpdate measures the velocity, then glides or springs the content back
 * once the drag ends. Movement finishes in NotifyIfMoved, which reports a normalised position only
 * when it differs from the last one.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_system.h"

namespace Engine {
namespace {

// How far a drag past the edge shows: less and less as the pull grows.
float RubberDelta(float over_stretch, float view_size) {
  // Guards the division below; a view without size shows no overshoot.
  if (view_size <= 0) {
    return 0;
  }
  // Approaches view_size but never reaches it: in a view of 100, a pull of 100 shows about 35 and
  // a pull of 200 about 52.
  return (1 - 1 / (std::abs(over_stretch) * 0.55f / view_size + 1)) * view_size *
         Mathf::Sign(over_stretch);
}

}  // namespace

RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* view = mViewport.Get()) {
    return view;
  }
  return dynamic_cast<RectTransform*>(GetTransform());
}

void ScrollRect::Start() {
  RectTransform* view = ViewRect();
  // An existing mask of either kind is kept, so clipping is not applied twice.
  if (view && !view->GetGameObject()->GetComponent<RectMask2D>() &&
      !view->GetGameObject()->GetComponent<Mask>()) {
    view->GetGameObject()->AddComponent<RectMask2D>();
  }
  if (mContent) {
    mPrevPosition = mContent->mAnchoredPosition;
  }
  // Seeding this keeps the first LateUpdate from reporting a move when the content is still where
  // it started.
  mLastNormalized = NormalizedPosition();
}

bool ScrollRect::Bounds(Rect& view, Rect& content) const {
  RectTransform* view_rt = ViewRect();
  RectTransform* content_rt = mContent.Get();
  if (!view_rt || !content_rt) {
    return false;
  }
  view = view_rt->GetRect();
  Affine2D view_to_screen, content_to_screen, screen_to_view;
  if (UiSystem::LocalToScreen(*view_rt, view_to_screen) &&
      UiSystem::LocalToScreen(*content_rt, content_to_screen) &&
      view_to_screen.Inverse(screen_to_view)) {
    // Going through screen pixels takes account of scale and nesting between the two rectangles.
    // The corners are sorted again because the inverse mapping may flip an axis.
    const Rect px = content_to_screen.Bounds(content_rt->GetRect());
    Vector2 lo = screen_to_view.Apply(px.Min());
    Vector2 hi = screen_to_view.Apply(px.Max());
    content = Rect::MinMaxRect(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::max(lo.x, hi.x),
                               std::max(lo.y, hi.y));
  } else {
    // Outside a canvas: assume the content is a direct, unscaled child.
    const Vector3 p = content_rt->LayoutPosition();
    const Rect r = content_rt->GetRect();
    content = {p.x + r.x, p.y + r.y, r.width, r.height};
  }

  // Content smaller than the view behaves as if it filled it, around its pivot.
  const Vector2 pivot = content_rt->mPivot;
  for (int axis = 0; axis < 2; ++axis) {
    const float view_size = axis == 0 ? view.width : view.height;
    float& size = axis == 0 ? content.width : content.height;
    float& pos = axis == 0 ? content.x : content.y;
    if (size < view_size) {
      const float excess = view_size - size;
      // The pivot decides which side grows: content 100 high in a view of 300 with pivot y 1 moves
      // its bottom down by 200, so its top edge stays put.
      pos -= excess * pivot[axis];
      size = view_size;
    }
  }
  return true;
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset;
  Rect view, content;
  if (mMovementType == ScrollMovementType::Unrestricted || !Bounds(view, content)) {
    return offset;
  }
  const Vector2 lo = content.Min() + delta;
  const Vector2 hi = content.Max() + delta;
  if (mHorizontal) {
    // Bounds never returns content smaller than the view, so at most one edge per axis can show a
    // gap. Content starting 20 right of the view's left edge gives -20.
    if (lo.x > view.XMin()) {
      offset.x = view.XMin() - lo.x;
    } else if (hi.x < view.XMax()) {
      offset.x = view.XMax() - hi.x;
    }
  }
  if (mVertical) {
    if (hi.y < view.YMax()) {
      offset.y = view.YMax() - hi.y;
    } else if (lo.y > view.YMin()) {
      offset.y = view.YMin() - lo.y;
    }
  }
  return offset;
}

void ScrollRect::SetContentPosition(Vector2 position) {
  RectTransform* content = mContent.Get();
  if (!content) {
    return;
  }
  if (!mHorizontal) {
    // A locked axis keeps its present position, whatever the caller worked out for it.
    position.x = content->mAnchoredPosition.x;
  }
  if (!mVertical) {
    position.y = content->mAnchoredPosition.y;
  }
  content->mAnchoredPosition = position;
}

Vector2 ScrollRect::NormalizedPosition() const {
  Rect view, content;
  if (!Bounds(view, content)) {
    return {};
  }
  Vector2 n;
  for (int axis = 0; axis < 2; ++axis) {
    const float span = axis == 0 ? content.width - view.width : content.height - view.height;
    const float from = axis == 0 ? view.x - content.x : view.y - content.y;
    // Content 500 wide in a view of 200, shifted left by 150, gives 150 / 300 = 0.5. With nothing
    // to scroll the division is skipped and the result is 0 or 1.
    n[axis] = span > 1e-4f ? from / span : (from > 0 ? 1.0f : 0.0f);
  }
  return n;
}

void ScrollRect::SetNormalized(int axis, float value) {
  Rect view, content;
  RectTransform* content_rt = mContent.Get();
  if (!content_rt || !Bounds(view, content)) {
    return;
  }
  const float span = axis == 0 ? content.width - view.width : content.height - view.height;
  const float target = (axis == 0 ? view.x : view.y) - value * span;
  const float delta = target - (axis == 0 ? content.x : content.y);
  Vector2 p = content_rt->mAnchoredPosition;
  p[axis] += delta;
  // Written directly rather than through SetContentPosition, so this also moves an axis the user
  // can't scroll. The value is not clamped.
  content_rt->mAnchoredPosition = p;
  NotifyIfMoved();
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  // Each axis notifies on its own, so a listener may be called twice, first with only x changed.
  SetNormalized(0, position.x);
  SetNormalized(1, position.y);
}

void ScrollRect::SetHorizontalNormalizedPosition(float value) {
  SetNormalized(0, value);
}

void ScrollRect::SetVerticalNormalizedPosition(float value) {
  SetNormalized(1, value);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData& event) {
  (void)event;
  // Stops a running glide before the drag begins.
  mVelocity = {};
}

void ScrollRect::OnBeginDrag(PointerEventData& event) {
  RectTransform* view = ViewRect();
  // Measured from the press, so the content stays under the finger once the threshold is crossed.
  PointerEventData press = event;
  press.position = event.press_position;
  // When this fails mDragging stays unset, and OnDrag ignores the moves that follow.
  if (!IsActiveAndEnabled() || !view || !mContent || !press.ScreenToLocal(*view, mPointerStart)) {
    return;
  }
  mContentStart = mContent->mAnchoredPosition;
  mDragging = true;
}

void ScrollRect::OnDrag(PointerEventData& event) {
  RectTransform* view = ViewRect();
  Vector2 local;
  if (!mDragging || !view || !mContent || !event.ScreenToLocal(*view, local)) {
    return;
  }
  // Built from the start of the drag, not from the last frame, so the rubber effect doesn't
  // compound.
  Vector2 position = mContentStart + (local - mPointerStart);
  const Vector2 offset = CalculateOffset(position - mContent->mAnchoredPosition);
  // This puts the content exactly at the edge; for Elastic, the lines below give back a reduced
  // share of the overshoot. Clamped stops here, and Unrestricted always gets a zero offset.
  position += offset;
  if (mMovementType == ScrollMovementType::Elastic) {
    const Rect r = view->GetRect();
    if (offset.x != 0) {
      position.x -= RubberDelta(offset.x, r.width);
    }
    if (offset.y != 0) {
      position.y -= RubberDelta(offset.y, r.height);
    }
  }
  SetContentPosition(position);
  NotifyIfMoved();
}

void ScrollRect::OnEndDrag(PointerEventData& event) {
  (void)event;
  mDragging = false;
}

void ScrollRect::OnScroll(PointerEventData& event) {
  if (!IsActiveAndEnabled() || !mContent) {
    return;
  }
  Vector2 delta = event.scroll_delta * mScrollSensitivity;
  // Lets a sideways wheel movement drive a list that only scrolls vertically.
  if (mVertical && !mHorizontal && std::abs(delta.x) > std::abs(delta.y)) {
    delta.y = delta.x;
  }
  // Wheel up shows what is above: the content moves down.
  Vector2 position = mContent->mAnchoredPosition + Vector2{delta.x, -delta.y};
  // Elastic content may overshoot here; LateUpdate pulls it back.
  if (mMovementType == ScrollMovementType::Clamped) {
    position += CalculateOffset(position - mContent->mAnchoredPosition);
  }
  SetContentPosition(position);
  NotifyIfMoved();
}

void ScrollRect::LateUpdate() {
  RectTransform* content = mContent.Get();
  const float dt = Time::unscaledDeltaTime();
  // Written this way round so that NaN is rejected along with zero; dt is a divisor further down.
  if (!content || !(dt > 0)) {
    return;
  }
  const Vector2 offset = CalculateOffset({});
  if (!mDragging && (offset.SqrMagnitude() > 0 || mVelocity.SqrMagnitude() > 0)) {
    Vector2 position = content->mAnchoredPosition;
    for (int axis = 0; axis < 2; ++axis) {
      if (mMovementType == ScrollMovementType::Elastic && offset[axis] != 0) {
        float speed = mVelocity[axis];
        // The spring starts from the current velocity, so a flick past the edge slows down
        // smoothly before it returns.
        position[axis] = Mathf::SmoothDamp(position[axis], position[axis] + offset[axis], speed,
                                           mElasticity, Mathf::Infinity, dt);
        mVelocity[axis] = std::abs(speed) < 1 ? 0 : speed;
      } else if (mInertia) {
        // The power makes decay independent of frame rate: at 0.135, a speed of 1000 drops to 135
        // after one second, however many frames that took.
        mVelocity[axis] *= std::pow(mDecelerationRate, dt);
        // Decay alone never reaches zero, so speeds below one unit per second are cut off.
        if (std::abs(mVelocity[axis]) < 1) {
          mVelocity[axis] = 0;
        }
        position[axis] += mVelocity[axis] * dt;
      } else {
        mVelocity[axis] = 0;
      }
    }
    if (mMovementType == ScrollMovementType::Clamped) {
      position += CalculateOffset(position - content->mAnchoredPosition);
    }
    SetContentPosition(position);
  }
  if (mDragging && mInertia) {
    const Vector2 fresh = (content->mAnchoredPosition - mPrevPosition) / dt;
    // Smooths out uneven pointer moves: a frame of 0.02 s blends in 20% of the newest speed. The
    // result is what carries on after release.
    mVelocity = Vector2::Lerp(mVelocity, fresh, dt * 10);
  }
  // Updated on idle frames too, so the first frame of a drag doesn't count earlier movement as
  // speed.
  mPrevPosition = content->mAnchoredPosition;
  NotifyIfMoved();
}

void ScrollRect::NotifyIfMoved() {
  const Vector2 n = NormalizedPosition();
  if (n == mLastNormalized) {
    return;
  }
  // Stored before the call, so a handler that sets the same position again doesn't loop.
  mLastNormalized = n;
  if (onValueChanged) {
    const auto handler = onValueChanged;
    handler(n);
  }
}

}  // namespace Engine
