/*
 * Tracks pointer and selection state for widgets and shows it as a tint, with buttons and toggles
 * built on top. Event handlers only change flags and call UpdateTransition, which derives the
 * state afresh and starts a fade that Update then advances. Clicks and submits share one path per
 * widget, so both obey the same interactable checks. Toggles in an active group switch each other
 * off inside Toggle::Set.
 */
#include "engine/ui/selectable.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace Engine {

bool Selectable::IsInteractable() const {
  return mInteractable && CanvasGroup::AllowsInteraction(GetGameObject());
}

Selectable::State Selectable::CurrentState() const {
  // The order of these tests is the priority. A press dragged outside falls through to Selected or
  // Normal, and shows Pressed again if the pointer returns while still down.
  if (!IsInteractable()) {
    return State::Disabled;
  }
  if (mPointerDown && mPointerInside) {
    return State::Pressed;
  }
  if (mPointerInside) {
    return State::Highlighted;
  }
  if (IsSelected()) {
    return State::Selected;
  }
  return State::Normal;
}

Graphic* Selectable::TargetGraphic() const {
  if (Graphic* g = mTargetGraphic.Get()) {
    return g;
  }
  return GetComponent<Graphic>();
}

bool Selectable::IsSelected() const {
  const EventSystem* es = EventSystem::current();
  return es && es->CurrentSelected() == GetGameObject();
}

void Selectable::Select() {
  if (EventSystem* es = EventSystem::current()) {
    es->SetSelected(GetGameObject());
  }
}

Color Selectable::TintFor(State state) const {
  Color c = mColors.normal;
  switch (state) {
    case State::Normal:
      break;
    case State::Highlighted:
      c = mColors.highlighted;
      break;
    case State::Pressed:
      c = mColors.pressed;
      break;
    case State::Selected:
      c = mColors.selected;
      break;
    case State::Disabled:
      c = mColors.disabled;
      break;
  }
  return c * mColors.color_multiplier;
}

void Selectable::UpdateTransition(bool instant) {
  const State state = CurrentState();
  // Makes repeated calls cheap and keeps a running fade from restarting every frame.
  if (mHasShownState && state == mShownState && !instant) {
    return;
  }
  mShownState = state;
  mHasShownState = true;
  Graphic* graphic = TargetGraphic();
  if (!graphic || mTransition != SelectionTransition::ColorTint) {
    return;
  }
  const Color target = TintFor(state);
  if (instant || mColors.fade_duration <= 0) {
    graphic->SetTintColor(target);
    // A zero duration means no fade is running, so Update won't overwrite the tint just set.
    mFadeDuration = 0;
    return;
  }
  // Starts from the tint now on screen, so interrupting a fade causes no jump.
  mFadeFrom = graphic->TintColor();
  mFadeTo = target;
  mFadeElapsed = 0;
  mFadeDuration = mColors.fade_duration;
}

void Selectable::OnEnable() {
  UpdateTransition(true);
}

void Selectable::OnDisable() {
  // Pointer flags are dropped so that the widget doesn't come back looking hovered or pressed.
  mPointerInside = false;
  mPointerDown = false;
  mHasShownState = false;
  mFadeDuration = 0;
  if (Graphic* graphic = TargetGraphic();
      graphic && mTransition == SelectionTransition::ColorTint) {
    graphic->SetTintColor(Color::White());
  }
}

void Selectable::Update() {
  // Checked every frame because mInteractable and the canvas groups can change without any event
  // reaching this object.
  UpdateTransition(false);
  if (mFadeDuration <= 0) {
    return;
  }
  Graphic* graphic = TargetGraphic();
  if (!graphic) {
    mFadeDuration = 0;
    return;
  }
  mFadeElapsed += Time::unscaledDeltaTime();
  // With a fade of 0.1 s, 0.05 s elapsed gives t = 0.5; the cap makes the last step land exactly
  // on the target.
  const float t = std::min(1.0f, mFadeElapsed / mFadeDuration);
  graphic->SetTintColor(Color::Lerp(mFadeFrom, mFadeTo, t));
  if (t >= 1.0f) {
    mFadeDuration = 0;
  }
}

void Selectable::OnPointerDown(PointerEventData& event) {
  (void)event;
  if (IsInteractable()) {
    Select();
  }
  // Recorded even when not interactable, so the state is right if the widget becomes interactable
  // during the press.
  mPointerDown = true;
  UpdateTransition(false);
}

void Selectable::OnPointerUp(PointerEventData& event) {
  (void)event;
  mPointerDown = false;
  UpdateTransition(false);
}

void Selectable::OnPointerEnter(PointerEventData& event) {
  (void)event;
  mPointerInside = true;
  UpdateTransition(false);
}

void Selectable::OnPointerExit(PointerEventData& event) {
  (void)event;
  mPointerInside = false;
  UpdateTransition(false);
}

void Selectable::OnSelect() {
  UpdateTransition(false);
}

void Selectable::OnDeselect() {
  UpdateTransition(false);
}

void Button::OnPointerClick(PointerEventData& event) {
  (void)event;
  Press();
}

void Button::OnSubmit() {
  Press();
}

void Button::Press() {
  if (!IsActiveAndEnabled() || !IsInteractable() || !onClick) {
    return;
  }
  // A copy: the handler may replace onClick.
  const auto handler = onClick;
  handler();
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
  std::vector<Toggle*> out;
  // Searches the whole world on each call, so avoid it in per-frame code.
  for (Toggle* t : GetGameObject()->GetWorld()->FindObjectsOfType<Toggle>(true)) {
    if (t->mGroup.Get() == this) {
      out.push_back(t);
    }
  }
  return out;
}

Toggle* ToggleGroup::ActiveToggle() const {
  for (Toggle* t : Toggles()) {
    if (t->IsOn() && t->IsActiveAndEnabled()) {
      return t;
    }
  }
  return nullptr;
}

void ToggleGroup::SetAllTogglesOff() {
  const bool allow = mAllowSwitchOff;
  // Toggle::Set refuses to switch off a group's toggle without this permission. Handlers called in
  // the loop see the temporary value.
  mAllowSwitchOff = true;
  for (Toggle* t : Toggles()) {
    t->SetIsOn(false);
  }
  mAllowSwitchOff = allow;
}

void Toggle::SetIsOn(bool on) {
  Set(on, true);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  Set(on, false);
}

void Toggle::Set(bool on, bool notify) {
  if (mIsOn == on) {
    return;
  }
  ToggleGroup* group = mGroup.Get();
  // A disabled group has no say: its toggles then behave independently.
  const bool grouped = group && group->IsActiveAndEnabled();
  if (grouped && !on && !group->mAllowSwitchOff) {
    return;  // a group without switch-off keeps its active toggle on
  }
  mIsOn = on;
  UpdateGraphic();
  if (grouped && on) {
    for (Toggle* other : group->Toggles()) {
      if (other != this && other->mIsOn) {
        // Written directly, since Set(false) would be refused by a group without switch-off.
        // Listeners of the others hear about it before this toggle's own.
        other->mIsOn = false;
        other->UpdateGraphic();
        if (notify && other->onValueChanged) {
          other->onValueChanged(false);
        }
      }
    }
  }
  if (notify && onValueChanged) {
    const auto handler = onValueChanged;
    handler(mIsOn);
  }
}

void Toggle::UpdateGraphic() {
  if (Graphic* g = mGraphic.Get()) {
    g->SetEnabled(mIsOn);
  }
}

void Toggle::OnEnable() {
  Selectable::OnEnable();
  // Brings the graphic in line with mIsOn, whichever way it was left.
  UpdateGraphic();
}

void Toggle::OnPointerClick(PointerEventData& event) {
  (void)event;
  OnSubmit();
}

void Toggle::OnSubmit() {
  if (IsActiveAndEnabled() && IsInteractable()) {
    // In a group without switch-off, clicking the toggle that is on changes nothing, because Set
    // refuses.
    SetIsOn(!mIsOn);
  }
}

}  // namespace Engine
