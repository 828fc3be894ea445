/*
 * Ties a two-state button with an icon, and a slider, to the save store. Both read their saved
 * value in Awake, and their handlers write each later change back under mSaveKey. The handlers
 * look the store up afresh on each call and hold an Engine::Ref to the control, so they do nothing
 * once the control is gone.
 */
#include "ui/toggle_switch.h"

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/ui/slider.h"
#include "persistence/save_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/text_widgets.h"

namespace App::UI {

namespace {

Save::Manager* SaveStore() {
  auto* hub = Manager::Instance();
  return hub ? hub->Save() : nullptr;
}

}  // namespace

// ---- ToggleSwitch ----------------------------------------------------------

void ToggleSwitch::Awake() {
  StartControl();
}

bool ToggleSwitch::IsOn() const {
  Save::Manager* save = SaveStore();
  return save && !mSaveKey.empty() ? save->GetBool(mSaveKey, mDefaultValue) : mDefaultValue;
}

void ToggleSwitch::Show(bool on) {
  if (mIcon) {
    mIcon->Setup(on ? 1 : 0);
  }
}

void ToggleSwitch::StartControl() {
  if (!mButton) {
    return;
  }
  // Comes before the save check, so a switch without a store or key shows its default and gets no
  // click handler.
  mButton->StopControl();
  Save::Manager* save = SaveStore();
  if (!save || mSaveKey.empty()) {
    Show(mDefaultValue);
    return;
  }
  const bool on = IsOn();
  save->Set(mSaveKey, on);
  Show(on);
  Engine::Ref<ToggleSwitch> self(this);
  mButton->Setup([self] {
    Save::Manager* store = SaveStore();
    if (!self || !store) {
      return;
    }
    // Inverts what the store holds now, not what the icon shows, so a change made elsewhere is
    // respected.
    const bool next = !self->IsOn();
    store->Set(self->mSaveKey, next);
    self->Show(next);
  });
}

void ToggleSwitch::StopControl() {
  if (mButton) {
    mButton->StopControl();
  }
}

// ---- VolumeSlider ----------------------------------------------------------

void VolumeSlider::Awake() {
  Save::Manager* save = SaveStore();
  if (mSlider && save && !mSaveKey.empty()) {
    // Loads without notifying, so the restored value is neither saved again nor reported.
    mSlider->SetValueWithoutNotify(save->GetFloat(mSaveKey, mDefaultValue));
  }
  Hook();
}

void VolumeSlider::Hook() {
  if (!mSlider) {
    return;
  }
  Engine::Ref<VolumeSlider> self(this);
  mSlider->onValueChanged = [self](float value) {
    if (!self) {
      return;
    }
    Save::Manager* save = SaveStore();
    if (save && !self->mSaveKey.empty()) {
      save->Set(self->mSaveKey, value);
    }
    if (self->mOnChanged) {
      self->mOnChanged(value);
    }
  };
}

void VolumeSlider::Setup(const std::string& title, float value,
                         std::function<void(float)> on_changed) {
  if (mTitleText) {
    mTitleText->Setup(title);
  }
  // Set before SetValue, so a change raised there already reaches the new callback.
  mOnChanged = std::move(on_changed);
  Hook();
  if (mSlider && value >= 0) {
    mSlider->SetValue(value);
  }
}

}  // namespace App::UI
