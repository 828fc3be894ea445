#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "scene/common_dialog.h"

namespace App::UI {
class ButtonFull;
class ImageBase;
class TextBase;
}  // namespace App::UI

namespace App::Scene::RewardDialog {

class View;

// Offers a rewarded ad (watch or cancel), runs it through the ad manager,
// optionally confirms the reward, and reports once, after it has closed,
// whether the ad was watched. Game time under the Scene factor is stopped
// from the ad's end until the report.
class Scene : public CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = "App.Scene.RewardDialog.Scene";
  static constexpr const char* kPrefab = "RewardDialog";
  const char* TypeName() const override { return kTypeName; }

  struct Arg {
    std::function<void(bool)> mOnClosed;
    bool mIsShowResultDialog = true;
    std::string mTitleKeyOverwrite;
    std::string mDescKeyOverwrite;
  };

  // Adds the dialog on the scenes layer.
  static void Open(Arg arg);

  void OnCreate() override;
  void OnCreate(const Arg& arg);
  void StartControl() override;
  View* GetView() const { return mView.Get(); }
  bool IsFinishAds() const { return mIsFinishAds; }

 protected:
  void Update() override;

 private:
  void OnButton(int idx);
  void Report(bool watched);

  Arg mArg;
  Engine::Ref<View> mView;
  bool mIsFinishAds = false;
  bool mAdsResult = false;
  bool mIsPressed = false;  // input ends with the first press
};

class View : public CommonDialog::ViewBase {
 public:
  std::vector<Engine::Ref<UI::ButtonFull>> mButtons;  // 0 = watch, 1 = cancel
  Engine::Ref<UI::TextBase> mTitleText;
  Engine::Ref<UI::TextBase> mDescText;
  Engine::Ref<UI::TextBase> mCoinText;  // optional
  Engine::Ref<UI::ImageBase> mAdsIcon;  // sprite 0 = ad, 1 = free

  void Setup(const Scene::Arg& arg, bool ads_enabled);
};

void RegisterTemplates();

}  // namespace App::Scene::RewardDialog
