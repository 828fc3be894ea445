#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "scene/setting.h"

namespace App::UI {
class ButtonBase;
}

namespace App::Scene::Setting {

// Opens the settings from a screen: a click on its button, or the input
// receiver's pause action (P, the pad's Start/Menu/Options), while it has
// control. With mIsPause the game time stands still until the settings
// close (the screen below releases the scene time scale, Game::Scene).
class SettingButton : public Engine::Behaviour {
 public:
  Engine::Ref<UI::ButtonBase> mButton;
  Type mType = Type::Top;
  bool mIsPause = false;

  void StartControl();
  // Unhooks the button and clears the pause action.
  void StopControl();
  // Opens the page `mType`; control stays off until the screen takes it again.
  void Open();
  bool IsControl() const { return mIsControl; }

 protected:
  void Start() override;

 private:
  bool mIsControl = false;
};

}  // namespace App::Scene::Setting
