#pragma once

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "scene/scene_base.h"

namespace App::Scene::CommonDialog {

// Base of every dialog-like view: the tap-outside mask, the callbacks and
// the closing animation.
class ViewBase : public Base::View {
 public:
  std::function<void(int)> OnClick;
  std::function<void()> OnClickMask;

  virtual void StopControl();
  // Plays the view's "out" animation and completes when it ends (at once
  // for a view without one).
  virtual Engine::Routine Transition();
  void SetupMask();
};

// Base of every dialog-like scene: buttons, mask and the back key all end
// in OnClick(index), which closes the dialog with that index as result.
class SceneBase : public Base::Scene {
 public:
  ViewBase* mViewBase = nullptr;
  int mBackIndex = -1;
  std::function<void(int)> mOnBacked;

  void StartControl() override;
  void StopControl() override;
  Engine::Routine Transition(bool fadeout) override;
  void SetupBack();
  void OnClick(int idx);

 protected:
  bool mHasBackButton = false;
};

// The message box.
class Scene : public SceneBase {
 public:
  static constexpr const char* kTypeName = "App.Scene.CommonDialog.Scene";
  const char* TypeName() const override { return kTypeName; }

  struct ButtonType {
    struct Data {
      std::string mTitleText;
    };
    std::vector<Data> mDatas;
    int mBackIndex = -1;
    int mSelectedIndex = 0;

    static ButtonType OkButton();
    static ButtonType OkCancelButton();
    static ButtonType YesNoButton();
    static ButtonType NextButton();
  };

  struct Arg {
    std::string mPrefab;
    std::string mTitleText;
    std::string mDescText;
    ButtonType mButtonType;
    std::function<void(int)> mOnClick;
    bool mIsBackOnTouchMask = true;
  };

  // Adds a message box over the current screen; `on_click` gets the chosen
  // button index after the dialog has closed.
  static void Open(const std::string& desc, std::function<void(int)> on_click,
                   const std::string& title = "", std::optional<ButtonType> btn_type = std::nullopt,
                   const std::string& prefab = "Common/CommonDialog",
                   bool is_back_on_touch_mask = true);

  void OnCreate(const std::any& arg) override;
  const Arg* GetArg() const { return mArg ? &*mArg : nullptr; }

 private:
  std::optional<Arg> mArg;
};

// The message box's widgets; the text and button widgets are filled by the
// concrete view template.
class View : public ViewBase {
 public:
  virtual void Setup(const Scene::Arg& arg, Scene& scene);
};

}  // namespace App::Scene::CommonDialog
