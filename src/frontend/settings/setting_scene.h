#pragma once

#include <string>
#include <vector>

#include "engine/core/object.h"
#include "scene/common_dialog.h"
#include "scene/scene_types.h"
#include "scene/setting.h"

namespace Engine {
class Transform;
}
namespace App::UI {
class ButtonFull;
class TextBase;
class ToggleSwitch;
class VolumeSlider;
}  // namespace App::UI

namespace App::Scene::Achieve {
class AchieveButton;
}

namespace App::Scene::Setting {

// What a settings button does; its caption is the text "#setting_" + name.
enum class BtnType : int {
  language = 0,
  sound = 1,
  webpage = 2,
  privacy_policy = 3,
  ranking_remove = 4,
  review = 5,
  japanese = 6,
  english = 7,
  exit = 8,
  ranking = 9,
  achieve = 10,
  control = 11,
  gamepad = 12,
  display = 13,  // the picture settings' page
};

const char* BtnTypeName(BtnType type);

class View;
class DisplayChoice;

// A settings page over the title or a running mission: a column of wide
// buttons (the page's button types), and on the control page the pad's
// switches and sensitivity. The back button, the back key, a tap outside
// and the pause action close it with result 0.
class Scene : public CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = ScreenName::kSetting;
  using Arg = Setting::Arg;

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  void OnCreate(const Arg& arg);
  void StartControl() override;
  void StopControl() override;

  Type Page() const { return mArg.mType; }
  View* GetView() const { return mView.Get(); }
  // A button's action, as its click runs it.
  void OnClickButton(BtnType type);

  // The product's store page and privacy policy addresses.
  static std::string StoreUrl();
  static std::string PrivacyPolicyUrl();

 private:
  // The badge of the page's achievements button, if it has one.
  Achieve::AchieveButton* AchieveOpener() const;
  void Close();
  void RemoveRankingData();

  Arg mArg;
  Engine::Ref<View> mView;
};

class View : public CommonDialog::ViewBase {
 public:
  Engine::Ref<Engine::Transform> mContents;  // receives the buttons
  std::vector<BtnType> mBtnTypes;            // set by the page's template
  std::vector<Engine::Ref<UI::ButtonFull>> mButtons;
  Engine::Ref<UI::TextBase> mTitleText;
  // The control page's widgets.
  std::vector<Engine::Ref<UI::ToggleSwitch>> mToggles;
  Engine::Ref<UI::VolumeSlider> mSensitivity;
  // The display page's choices.
  std::vector<Engine::Ref<DisplayChoice>> mDisplayChoices;

  // One button per entry of mBtnTypes, from "Setting/ButtonFull".
  void BuildButtons();
};

// Registers the settings scenes and the templates "Setting/Top",
// "Setting/Language", "Setting/Game", "Setting/Control", "Setting/Display", "Setting/Sound",
// "Setting/Gamepad" and "Setting/ButtonFull".
void RegisterTemplates();

}  // namespace App::Scene::Setting
