#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class Slider;
}

namespace App::UI {

class ButtonBase;
class ImageBase;
class TextBase;

// An on/off switch bound to a saved bool; its icon shows sprite 1 when on
// and 0 when off.
class ToggleSwitch : public Engine::Behaviour {
 public:
  Engine::Ref<ButtonBase> mButton;
  Engine::Ref<ImageBase> mIcon;
  std::string mSaveKey;
  bool mDefaultValue = false;

  // Re-saves the current state, shows it and makes each click invert it.
  void StartControl();
  void StopControl();
  bool IsOn() const;

 protected:
  void Awake() override;

 private:
  void Show(bool on);
};

// A volume slider bound to a saved float.
class VolumeSlider : public Engine::Behaviour {
 public:
  Engine::Ref<TextBase> mTitleText;
  Engine::Ref<Engine::Slider> mSlider;
  std::string mSaveKey;  // empty = not saved
  float mDefaultValue = 0.5f;

  // `value` < 0 keeps the slider where it is; every change goes to `on_changed`.
  void Setup(const std::string& title, float value, std::function<void(float)> on_changed);
  Engine::Slider* Slider() const { return mSlider.Get(); }

 protected:
  void Awake() override;

 private:
  void Hook();

  std::function<void(float)> mOnChanged;
};

}  // namespace App::UI
