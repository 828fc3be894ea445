#pragma once

#include "engine/core/object.h"
#include "scene/scene_base.h"

namespace App::Scene::Setting {
class SettingButton;
}

namespace Scenes::Title {

class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/Title";
  static View* Create(Engine::Transform* root) {
    return App::Scene::Base::View::Create<View>(kAddress, root);
  }

  Engine::Ref<App::Scene::Setting::SettingButton> mSettingButton;
};

// The bottom of the screen stack.
class Scene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = App::Scene::ScreenName::kTitle;

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  // The banner is up while the title has control; leaving it hides the
  // banner and preloads a rewarded ad for the menus.
  void StartControl() override;
  void StopControl() override;

  View* mView = nullptr;
};

void RegisterTemplates();

}  // namespace Scenes::Title
