#pragma once

#include <any>
#include <array>
#include <functional>

#include "engine/core/object.h"
#include "scene/scene_base.h"

namespace App::UI {
class ButtonFull;
class Mask;
}  // namespace App::UI

namespace App::Scene::DebugBoot {

// The debug menu, opened over the current screen by the console command
// "DebugBoot": Game runs OnClickGame, Sound and Ads run their handlers,
// Back (or the back key) closes the menu. A button whose handler is not set
// is not shown; a tap on the mask counts as Game.
class Scene : public Base::Scene {
 public:
  static constexpr const char* kTypeName = "App.Scene.DebugBoot.Scene";
  static constexpr const char* kPrefab = "Common/DebugBoot";
  static constexpr const char* kCommand = "DebugBoot";
  const char* TypeName() const override { return kTypeName; }

  enum class ButtonType : int { Game = 0, Sound = 1, Ads = 2, Back = 3 };

  static std::function<void()> OnClickGame;
  static std::function<void()> OnClickSound;
  // Shows a rewarded ad and calls back with whether it finished.
  static std::function<void(std::function<void(bool)>)> OnClickAds;

  // Registers the scene, its view and the console command that opens it.
  static void RegisterTemplates();
  static void RegisterCommand();

  void OnCreate() override;
  void OnReceiveResult(const std::any& result, Base::Scene* from_scene) override;
  void StartControl() override;
  void StopControl() override;
  void OnClick(ButtonType type);
};

class View : public Base::View {
 public:
  std::array<Engine::Ref<UI::ButtonFull>, 4> mButtons;  // by ButtonType
  Engine::Ref<UI::Mask> mMask;
};

}  // namespace App::Scene::DebugBoot
