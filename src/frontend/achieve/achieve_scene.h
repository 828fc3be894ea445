#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "scene/common_dialog.h"

namespace Engine {
class GameObject;
class Image;
class ScrollRect;
class Transform;
}  // namespace Engine
namespace App::UI {
class ButtonBase;
class ButtonFull;
class TextBase;
class TutorialText;
}  // namespace App::UI

namespace App::Scene::Achieve {

// One row of the achievement list: medal, description, progress, gauge and
// the button that collects the reward.
class CellView : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "AchieveCell";

  struct Arg {
    std::string mKey;
    std::string mDesc;
    int mCount = 0;  // the counter
    int mGoal = 1;
    bool mIsClear = false;
    int mReward = 0;
  };

  Engine::Ref<Engine::Image> mMedal;
  Engine::Ref<UI::TextBase> mDescText;
  Engine::Ref<UI::TextBase> mProgressText;
  Engine::Ref<Engine::Image> mGauge;  // filled image
  Engine::Ref<UI::ButtonFull> mRewardButton;

  void Setup(const Arg& arg);
  // The list's order, highest first: a waiting reward, then progress in
  // percent, collected ones last.
  static int SortValue(int count, int goal);
  const Arg& GetArg() const { return mArg; }

 private:
  void OnClickReward();

  Arg mArg;
};

class AchieveButton;

// The achievement list (view "Achieve"), over the screen that opened it.
class Scene : public CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = "App.Scene.Achieve.Scene";
  static constexpr const char* kPrefab = "Achieve";
  struct Arg {
    Engine::Ref<AchieveButton> mButton;  // the opening button, or none
  };

  static void Open(AchieveButton* button);

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  void OnCreate(const Arg& arg);
  void StartControl() override;
  void StopControl() override;

  // The rows in their shown order.
  std::vector<CellView*> Cells() const;

 private:
  void UpdateAchieve();

  Arg mArg;
  Engine::Ref<CommonDialog::ViewBase> mView;
};

// The list's widgets.
class View : public CommonDialog::ViewBase {
 public:
  Engine::Ref<Engine::Transform> mContents;  // the scroll area's content
  Engine::Ref<Engine::ScrollRect> mScrollRect;
  Engine::Ref<UI::TextBase> mProgressText;
};

// A button that opens the achievement list, with a badge while a reward
// waits. Placed on screens; their StartControl starts it.
class AchieveButton : public Engine::Behaviour {
 public:
  Engine::Ref<UI::ButtonBase> mButton;
  Engine::Ref<Engine::GameObject> mBadgeActive;  // may be absent

  void StartControl();
  void StopControl();
  void UpdateBadge();

 protected:
  void Start() override;
};

// The announcement of a completed achievement: a balloon at the top of the
// screen for a few seconds (nothing while the debug command NoAchieveToast
// is on).
class Toast : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "AchieveToast";
  static constexpr const char* kCmdNoToast = "NoAchieveToast";

  Engine::Ref<UI::TutorialText> mTutorialText;
  float mTime = 3.5f;  // real seconds shown

  static Toast* Create(const std::string& key);
  const std::string& Key() const { return mKey; }

 private:
  std::string mKey;
};

// Registers the achievement screen, its templates ("Achieve", "AchieveCell",
// "AchieveToast"), the toast for completed achievements and the reward's
// payment to the ranking record.
void RegisterTemplates();

}  // namespace App::Scene::Achieve
