#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "scene/scene_base.h"

namespace App::Scene::Achieve {
class AchieveButton;
}
namespace App::Scene::Setting {
class SettingButton;
}
namespace App::UI {
class ButtonFull;
class Mask;
class ToggleSwitch;
}  // namespace App::UI

namespace Scenes::Title {

class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/Title";

  Engine::Ref<App::UI::Mask> mFullScreenTap;
  Engine::Ref<App::UI::ButtonFull> mStartButton;
  std::function<void()> onClick;

  static View* Create(Engine::Transform* root) {
    return App::Scene::Base::View::Create<View>(kAddress, root);
  }

  Engine::Ref<App::Scene::Setting::SettingButton> mSettingButton;
  Engine::Ref<App::Scene::Achieve::AchieveButton> mAchieveButton;
  // The operator hints on or off (the saved "IsTutorial").
  Engine::Ref<App::UI::ToggleSwitch> mTutorialToggle;
  // The tap anywhere and the start button both run onClick; the settings, achievements and
  // hints buttons start.
  void Setup();
  void StopControl();
};

// The bottom of the screen stack: music, banner, the good marks received
// since the last visit, and the way into the game menus (a tap, the start
// button or the gamepad's start). Back asks whether to quit.
class Scene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = App::Scene::ScreenName::kTitle;

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  void OnReceiveResult(const std::any& result, App::Scene::Base::Scene* from_scene) override;
  Engine::Routine OnResume() override;
  // The banner is up while the title has control; leaving it hides the
  // banner and preloads a rewarded ad for the menus.
  void StartControl() override;
  void StopControl() override;

  View* mView = nullptr;
  bool IsStarted() const { return mIsStarted; }
  // The good-mark dialog's text: each sender's name on a line of its own.
  static std::string GoodListText(const std::vector<std::string>& names);

 private:
  void OnStart();
  Engine::Task<> CheckGoodList();
  Engine::Task<> OnAuth();
  Engine::Routine StartGame();

  bool mIsStarted = false;
  bool mIsBackFromDialog = false;
};

void RegisterTemplates();

}  // namespace Scenes::Title
