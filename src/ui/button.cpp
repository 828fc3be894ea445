/*
 * Implements the press, focus and drag behaviour of the on-screen buttons, plus the back button
 * and the tap catcher built on them. Setup stores the handler and hooks the UI click; a tap and
 * the back action both end in Invoke, which plays the sound and then runs the handler. InputLink
 * keeps which button has the menu cursor and which back action is current. The movable icon leaves
 * its coordinates and saved place to IconPosition and adds the clamping to the canvas.
 */
#include "ui/button.h"

#include <algorithm>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "persistence/save_manager.h"
#include "resources/loader.h"
#include "ui/icon_position.h"
#include "ui/input_link.h"
#include "ui/scene_util.h"
#include "ui/text_widgets.h"
#include "ui/widget_sound.h"

namespace App::UI {

// ---- ButtonBase ------------------------------------------------------------

void ButtonBase::Awake() {
  if (!mButton) {
    mButton = GetGameObject()->GetComponent<Engine::Button>();
  }
}

void ButtonBase::Setup(std::function<void()> on_click) {
  // Clears the old hook and handler first, so a repeated Setup replaces the previous handler.
  StopControl();
  mOnClick = std::move(on_click);
  if (mButton) {
    // The UI button keeps this closure, so it holds a Ref that tests false once the widget is
    // gone; a late click then does nothing.
    Engine::Ref<ButtonBase> self(this);
    mButton->onClick = [self] {
      if (self) {
        self->Invoke();
      }
    };
  }
  if (mFocusActive) {
    // Must come before the selection below: SetSelectedButton can call SetFocus at once, which
    // plays "entry" through this animator.
    mFocusAnim = mFocusActive->GetComponent<Engine::Animator>();
    if (mIsSelected) {
      InputLink::SetSelectedButton(this);
    }
  }
}

void ButtonBase::StopControl() {
  if (mButton) {
    mButton->onClick = {};
  }
  mOnClick = {};
}

void ButtonBase::Invoke() {
  if (!mSeName.empty()) {
    PlaySe(mSeName);
  }
  // A copy: the handler may stop this button (or destroy it) while it runs.
  if (std::function<void()> on_click = mOnClick) {
    on_click();
  }
}

void ButtonBase::SetFocus(bool on) {
  if (!mFocusActive) {
    return;
  }
  mFocusActive->SetActive(on);
  if (on && mIsBlink && mFocusAnim) {
    mFocusAnim->Play("entry");
  }
}

bool ButtonBase::IsFocused() const {
  return mFocusActive && mFocusActive->ActiveSelf();
}

bool ButtonBase::IsSelectable() const {
  return GetGameObject()->ActiveInHierarchy() && mOnClick && mFocusActive;
}

// Without a UI button nothing can refuse a press, so the answer is true and InputLink accepts the
// widget as a selection.
bool ButtonBase::IsInteractable() const {
  return !mButton || mButton->IsInteractable();
}

void ButtonBase::SetInteractable(bool on) {
  if (mButton) {
    mButton->mInteractable = on;
  }
  if (mDisabledFade) {
    mDisabledFade->mAlpha = on ? 1.0f : kDisabledAlpha;
  }
}

Engine::Vector3 ButtonBase::Position() const {
  return GetTransform()->Position();
}

Engine::Button* ButtonBase::UiButton() const {
  return mButton.Get();
}

// ---- ButtonFull ------------------------------------------------------------

void ButtonFull::Setup(std::function<void()> on_click, const std::string& title_text) {
  ButtonBase::Setup(std::move(on_click));
  if (mTextBase) {
    mTextBase->Setup(title_text);
  }
}

TextBase* ButtonFull::Text() const {
  return mTextBase.Get();
}

// ---- ButtonIconMovable -----------------------------------------------------

std::string ButtonIconMovable::SaveKeyX() const {
  return IconPosition::Key(kTypeName, GetTransform(), 'x');
}

std::string ButtonIconMovable::SaveKeyY() const {
  return IconPosition::Key(kTypeName, GetTransform(), 'y');
}

Engine::Vector2 ButtonIconMovable::Clamp(Engine::Vector2 pos) {
  constexpr float kMargin = 64;
  // The half size is never taken below the margin, because std::clamp needs its low bound not to
  // exceed its high one. A width of 1280 gives half_w 640 and an x range of -576 to 576; a width
  // of 100 gives 64 instead of 50, and x is pinned to 0.
  const float half_w = std::max(Scene::SceneUtil::Width() * 0.5f, kMargin);
  const float half_h = std::max(Scene::SceneUtil::Height() * 0.5f, kMargin);
  return {std::clamp(pos.x, kMargin - half_w, half_w - kMargin),
          std::clamp(pos.y, kMargin - half_h, half_h - kMargin)};
}

Engine::Vector2 ButtonIconMovable::LocalPosition() const {
  return IconPosition::Current(GetTransform());
}

void ButtonIconMovable::MoveTo(Engine::Vector2 pos) {
  const Engine::Vector2 clamped = Clamp(pos);
  IconPosition::Place(kTypeName, GetTransform(), clamped, SaveEnable);
}

void ButtonIconMovable::Start() {
  if (!SaveEnable || !MoveEnable) {
    return;
  }
  // The saved place goes through MoveTo, so it is clamped again to the present canvas size, and
  // the clamped value is written back.
  if (auto saved = IconPosition::Saved(kTypeName, GetTransform())) {
    MoveTo(*saved);
  }
}

void ButtonIconMovable::OnBeginDrag(Engine::PointerEventData& event) {
  mDragging = MoveEnable;
  OnDrag(event);
}

void ButtonIconMovable::OnDrag(Engine::PointerEventData& event) {
  if (!MoveEnable) {
    return;
  }
  // The pointer is converted into the parent's space because MoveTo takes a local position there.
  // When the parent is no RectTransform or the conversion fails, the icon stays where it was.
  auto* parent = dynamic_cast<Engine::RectTransform*>(GetTransform()->Parent());
  Engine::Vector2 local;
  if (!parent || !event.ScreenToLocal(*parent, local)) {
    return;
  }
  MoveTo(local);
}

void ButtonIconMovable::OnEndDrag(Engine::PointerEventData& event) {
  (void)event;
  mDragging = false;
}

// ---- BackButton ------------------------------------------------------------

BackButton* BackButton::Create(Engine::Transform* root) {
  if (!root) {
    return nullptr;
  }
  // Reusing the one already under the root keeps repeated calls from adding a second back button.
  if (auto* existing = root->GetGameObject()->GetComponentInChildren<BackButton>(true)) {
    return existing;
  }
  Engine::GameObject* go = Loader::Manager::Instantiate(kAddress, root, Engine::Vector3::Zero());
  return go ? go->GetComponent<BackButton>() : nullptr;
}

void BackButton::StartControl(std::function<void()> on_click) {
  GetGameObject()->SetActive(true);
  if (mButton) {
    mButton->Setup(std::move(on_click));
  }
  Engine::Ref<BackButton> self(this);
  // The owner passed here must be the same pointer that StopControl hands to ClearBackAction, or
  // the action would stay installed.
  InputLink::SetBackAction(this, [self] {
    if (self) {
      self->OnBack();
    }
  });
}

void BackButton::StopControl() {
  // Has no effect when another owner has since installed its own back action, so screens may stop
  // in either order.
  InputLink::ClearBackAction(this);
  GetGameObject()->SetActive(false);
  if (mButton) {
    mButton->StopControl();
  }
}

void BackButton::Hide(bool hide) {
  if (mButton) {
    mButton->GetGameObject()->SetActive(!hide);
  }
}

std::function<bool()> BackButton::IsAdCoverShown;

void BackButton::OnBack() {
  // The hook is tested before it is called, since calling an empty std::function throws; with no
  // hook installed the cover counts as down.
  if ((IsAdCoverShown && IsAdCoverShown()) || !GetGameObject()->ActiveInHierarchy() || !mButton) {
    return;
  }
  mButton->Invoke();
}

// ---- Mask ------------------------------------------------------------------

void Mask::Setup(std::function<void()> on_click) {
  if (mButton) {
    mButton->Setup(std::move(on_click));
  }
}

void Mask::StopControl() {
  if (mButton) {
    mButton->StopControl();
  }
}

}  // namespace App::UI
