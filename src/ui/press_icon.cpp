/*
 * Pointer events and a polled input action both lead to Press and Release, which hold the pressed
 * state and report it through one callback. While a finger holds the icon, Update still tracks the
 * action but does not act on it. Update also eases the background's scale toward the target that
 * Press and Release set. The movable icon sends drags and its restored position through MoveTo, so
 * both are clamped to the same rectangle.
 */
#include "ui/press_icon.h"

#include <algorithm>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"
#include "persistence/save_manager.h"
#include "ui/icon_position.h"
#include "ui/image_base.h"
#include "ui/input_link.h"

namespace App::UI {

// ---- PressIcon -------------------------------------------------------------

void PressIcon::Setup(std::function<void(bool)> on_value_changed, const char* press_action) {
  mOnValueChanged = std::move(on_value_changed);
  if (press_action) {
    mPressAction = press_action;
  }
}

void PressIcon::StopControl() {
  mOnValueChanged = {};
}

void PressIcon::Start() {
  if (mBgImage) {
    // The edited scale is only a starting point: Update moves it toward mScaleTarget and writes
    // this one x value to all three axes.
    mScale = mBgImage->GetTransform()->LocalScale().x;
  }
}

void PressIcon::Notify(bool on) const {
  if (mOnValueChanged) {
    mOnValueChanged(on);
  }
}

void PressIcon::Press(bool by_touch) {
  mIsPress = true;
  mIsPressByTouch = by_touch;
  if (by_touch) {
    mScaleTarget = 0.8f;
  }
  Notify(true);
}

void PressIcon::Release() {
  mIsPress = false;
  mIsPressByTouch = false;
  mScaleTarget = 1.0f;
  Notify(false);
}

void PressIcon::OnPointerDown(Engine::PointerEventData& event) {
  (void)event;
  if (interactable) {
    Press(true);
  }
}

void PressIcon::OnPointerUp(Engine::PointerEventData& event) {
  (void)event;
  // Ends only a touch press, so a hold by the input action survives a stray pointer-up.
  // `interactable` is not checked, so a finger can still let go after the icon was disabled.
  if (mIsPressByTouch) {
    Release();
  }
}

void PressIcon::OnPointerEnter(Engine::PointerEventData& event) {
  // A finger is always down; a mouse only counts while its button is held.
  const bool down = event.pointer_id != Engine::kMousePointerId || event.pointer_press;
  if (mDetectHover && down) {
    OnPointerDown(event);
  }
}

void PressIcon::OnPointerExit(Engine::PointerEventData& event) {
  if (mDetectHover) {
    OnPointerUp(event);
  }
}

void PressIcon::Update() {
  // Covers a fifth of the remaining distance per frame: from 1.0 toward 0.8 it goes to 0.96, then
  // 0.928.
  mScale += (mScaleTarget - mScale) * 0.2f;
  if (mBgImage) {
    mBgImage->GetTransform()->SetLocalScale({mScale, mScale, mScale});
  }

  // The action's state is tracked always, so a press that began under a
  // finger is not reported again when the finger lifts.
  const bool action = !mPressAction.empty() && InputLink::IsPress(mPressAction);
  const bool changed = action != mActionWasPressed;
  mActionWasPressed = action;
  if (!interactable || mIsPressByTouch || !changed) {
    return;
  }
  if (action && !mIsPress) {
    Press(false);
  } else if (!action && mIsPress) {
    // mIsPress is already false when a touch took over the hold and ended it, so the action's
    // later release is not reported a second time.
    Release();
  }
}

// ---- PressIconMovable ------------------------------------------------------

std::string PressIconMovable::SaveKeyX() const {
  return IconPosition::Key(kTypeName, GetTransform(), 'x');
}

std::string PressIconMovable::SaveKeyY() const {
  return IconPosition::Key(kTypeName, GetTransform(), 'y');
}

Engine::Vector2 PressIconMovable::LocalPosition() const {
  return IconPosition::Current(GetTransform());
}

void PressIconMovable::MoveTo(Engine::Vector2 pos) {
  const Engine::Vector2 clamped{std::clamp(pos.x, mRectMin.x, mRectMax.x),
                                std::clamp(pos.y, mRectMin.y, mRectMax.y)};
  IconPosition::Place(kTypeName, GetTransform(), clamped, SaveEnable);
}

void PressIconMovable::Start() {
  PressIcon::Start();
  if (!SaveEnable || !MoveEnable) {
    return;
  }
  if (auto saved = IconPosition::Saved(kTypeName, GetTransform())) {
    // Clamped again on the way in, so a stored position outside the current rectangle is pulled
    // back inside.
    MoveTo(*saved);
  }
}

void PressIconMovable::OnDrag(Engine::PointerEventData& event) {
  if (!MoveEnable) {
    return;
  }
  auto* parent = dynamic_cast<Engine::RectTransform*>(GetTransform()->Parent());
  Engine::Vector2 local;
  // The rectangle is in the parent's local space, so the pointer is converted to it first. If that
  // fails the icon stays where it is.
  if (parent && event.ScreenToLocal(*parent, local)) {
    MoveTo(local);
  }
}

}  // namespace App::UI
