#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/core/object.h"
#include "scene/common_dialog.h"
#include "scene/scene_types.h"

namespace Engine {
class Animator;
class GameObject;
class Image;
}  // namespace Engine
namespace App::UI {
class TextBase;
}  // namespace App::UI

namespace App::Scene::Setting::Gamepad {

// The gamepad mapping page: the four manoeuvres top to bottom; the player
// presses, for each in turn, the pad button that is to trigger it.
class View : public CommonDialog::ViewBase {
 public:
  struct ButtonData {
    Engine::Ref<UI::TextBase> mText;
    Engine::Ref<Engine::Image> mBox;           // the row's background
    Engine::Ref<Engine::GameObject> mCheck;    // check mark once assigned
    std::string mAction;                       // the input action of this row
    Engine::Ref<Engine::Animator> mAnimation;  // highlight of the current row
  };
  static constexpr int kSteps = 4;

  std::array<ButtonData, kSteps> mButtons;
  Engine::Ref<UI::TextBase> mTitleText;
  Engine::Ref<UI::TextBase> mDescText;
  int mStep = 0;
  std::array<int, kSteps> mValues{-1, -1, -1, -1};
  bool mIsReady = true;
  std::function<void()> onFinished;

  // Highlights the first row.
  void Setup();
  int Step() const { return mStep; }

 protected:
  void Update() override;

 private:
  void Highlight(int step, bool on);
};

class Scene : public CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = ScreenName::kSettingGamepad;
  static constexpr const char* kPrefab = "Setting/Gamepad";

  // Adds the mapping page over the current screen.
  static void Open();

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  Engine::Routine OnResume() override;
  void StartControl() override;
  void StopControl() override;
  View* GetView() const { return mView.Get(); }

 private:
  Engine::Ref<View> mView;
};

}  // namespace App::Scene::Setting::Gamepad
