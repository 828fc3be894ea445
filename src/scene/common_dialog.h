#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/vector2.h"
#include "scene/scene_base.h"

namespace App::UI {
class AnimationEvent;
class BackButton;
class ButtonFull;
class Mask;
class TextBase;
class TextCountup;
}  // namespace App::UI

namespace Engine {
class InputField;
}

namespace App::Scene::CommonDialog {

// Base of every dialog-like view: the tap-outside mask, the callbacks and
// the closing animation.
class ViewBase : public Base::View {
 public:
  Engine::Ref<UI::Mask> mMask;                 // full-screen area behind the dialog
  Engine::Ref<UI::AnimationEvent> mAnimEvent;  // "entry" and "out"
  std::function<void(int)> OnClick;
  std::function<void()> OnClickMask;

  // Clears the callbacks: presses during the closing animation do nothing.
  virtual void StopControl();
  // Plays the view's "out" animation and completes when it ends (at once
  // for a view without one).
  virtual Engine::Routine Transition();
  // Makes a tap on the mask invoke OnClickMask.
  void SetupMask();
};

// Base of every dialog-like scene: buttons, mask and the back key all end
// in OnClick(index), which closes the dialog with that index as result.
class SceneBase : public Base::Scene {
 public:
  ViewBase* mViewBase = nullptr;
  int mBackIndex = -1;
  std::function<void(int)> mOnBacked;
  Engine::Ref<UI::BackButton> mBackButton;

  void StartControl() override;
  void StopControl() override;
  Engine::Routine Transition(bool fadeout) override;
  // For dialog-like screens with a back button instead of buttons: the
  // button closes with no result, the back key acts as the mask.
  void SetupBack();
  // Closes the dialog with `idx` as its result; ignored when `idx` < 0.
  void OnClick(int idx);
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
    int mBackIndex = -1;     // chosen by back key and mask; -1 = none
    int mSelectedIndex = 0;  // pre-selected for gamepad navigation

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

  static constexpr const char* kDefaultPrefab = "Common/CommonDialog";
  static constexpr const char* kGoodPrefab = "GoodDialog";

  // Adds a message box over the current screen; `on_click` gets the chosen
  // button index after the dialog has closed.
  static void Open(const std::string& desc, std::function<void(int)> on_click,
                   const std::string& title = "", std::optional<ButtonType> btn_type = std::nullopt,
                   const std::string& prefab = kDefaultPrefab, bool is_back_on_touch_mask = true);

  using SceneBase::OnCreate;
  void OnCreate(const Arg& arg);
  const Arg* GetArg() const { return mArg ? &*mArg : nullptr; }

 private:
  std::optional<Arg> mArg;
};

// The message box's widgets: optional title and description, and button
// slots filled in order (slots beyond the button set are hidden).
class View : public ViewBase {
 public:
  Engine::Ref<UI::TextBase> mTitleText;
  Engine::Ref<UI::TextBase> mDescText;
  std::vector<Engine::Ref<UI::ButtonFull>> mButtons;
  float mButtonSpacing = 24;  // between side-by-side buttons
  // Height the description grows upward by when there is no title.
  float mTitleRoom = 0;

  virtual void Setup(const Scene::Arg& arg);
  int ShownButtonCount() const;

 protected:
  // Centres the shown buttons in one row.
  void ArrangeButtons();
  // Gives the title's room to the description when the title is hidden.
  void FitDescription(bool has_title);

 private:
  bool mHasDescRect = false;
  Engine::Vector2 mDescPosition;
  Engine::Vector2 mDescSize;
};

// The good-mark notice ("GoodDialog"): the senders' names as a message box, then the player's
// good total counted up from 0.
class GoodView : public View {
 public:
  Engine::Ref<UI::TextCountup> mGoodNumText;

  void Setup(const Scene::Arg& arg) override;
};

namespace InputTextDialog {

class View;

// The text-entry dialog: a message box with a one-line input field.
class Scene : public SceneBase {
 public:
  static constexpr const char* kTypeName = "App.Scene.CommonDialog.InputTextDialog.Scene";
  static constexpr const char* kPrefab = "Common/InputTextDialog";
  const char* TypeName() const override { return kTypeName; }

  struct Arg {
    std::string mTitleText;
    std::string mDescText;
    CommonDialog::Scene::ButtonType mButtonType;
    std::function<void(int, const std::string&)> mOnClick;
    std::string mDefaultText;
    int mLimit = 0;  // characters; 0 = none
  };

  // `default_text` that is a known text key is shown in the current language.
  static void Open(const std::string& desc, std::function<void(int, const std::string&)> on_click,
                   const std::string& title = "",
                   std::optional<CommonDialog::Scene::ButtonType> btn_type = std::nullopt,
                   const std::string& default_text = "", int limit = 0);

  using SceneBase::OnCreate;
  void OnCreate(const Arg& arg);
  // The field takes the keyboard as the dialog takes control; Enter in it confirms.
  void StartControl() override;
  void StopControl() override;
  const Arg* GetArg() const { return mArg ? &*mArg : nullptr; }
  View* GetView() const { return mView.Get(); }

 private:
  std::optional<Arg> mArg;
  Engine::Ref<View> mView;
  std::string mText;  // the field's text when control ended
};

class View : public CommonDialog::View {
 public:
  Engine::Ref<Engine::InputField> mInputField;

  using CommonDialog::View::Setup;
  void Setup(const Scene::Arg& arg);
  std::string Text() const;
};

}  // namespace InputTextDialog

// Registers the dialog scene types and their view templates
// ("Common/CommonDialog", "Common/InputTextDialog", "GoodDialog").
void RegisterTemplates();

}  // namespace App::Scene::CommonDialog
