#pragma once

#include "engine/core/task.h"
#include "scene/common_dialog.h"

namespace Scenes::Result {

// The result screen's widgets: a banner over the fly-by.
class View : public App::Scene::CommonDialog::ViewBase {
 public:
  static constexpr const char* kAddress = "Scenes/Result";
};

// The short sequence after a clear, over the in-game screen: hides the HUD,
// shakes the tube, and after 3 s of game time runs the tube's result and
// the stage camera's fly-by; closes itself once the fly-by has ended.
// No buttons and no back key.
class Scene : public App::Scene::CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = App::Scene::ScreenName::kResult;
  static constexpr int kWaitMs = 3000;  // game time before the fly-by

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  Engine::Routine OnResume() override;
  void StartControl() override;

  View* GetView() const { return mView.Get(); }
  bool IsSequenceStarted() const { return mIsStarted; }

 private:
  Engine::Task<> CloseSequence();

  Engine::Ref<View> mView;
  bool mIsStarted = false;
};

// The scene type and its view template.
void RegisterTemplates();

}  // namespace Scenes::Result
