#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "frontend/common/view_scene.h"
#include "scene/scene_base.h"

namespace Engine {
class GameObject;
}
namespace App::UI {
class BackButton;
class ButtonFull;
class TextBase;
}  // namespace App::UI

namespace Scenes::MissionSelect {

// One level of a mission: its number, best score, cleared mark and the
// cover over a level that is not open yet.
class LevelView : public Engine::Behaviour {
 public:
  Engine::Ref<App::UI::ButtonFull> mButton;
  Engine::Ref<App::UI::TextBase> mLevelText;
  Engine::Ref<App::UI::TextBase> mScoreText;
  Engine::Ref<Engine::GameObject> mClearedActive;
  Engine::Ref<Engine::GameObject> mMaskActive;
  std::function<void()> onClick;

  void Setup(int level, int score, bool selectable, bool cleared);
  void StopControl();
  // "LEVEL 01" .. "LEVEL 10" and the score with eight digits.
  static std::string LevelText(int level);
  static std::string ScoreText(int score);
};

class MissionView : public Engine::Behaviour {
 public:
  std::vector<Engine::Ref<LevelView>> mLevelViews;  // entry j is level j + 1
  Engine::Ref<Engine::GameObject> mMaskActive;      // over a closed mission
  Engine::Ref<App::UI::ButtonFull> mRankingButton;
  Engine::Ref<App::UI::TextBase> mTotalScore;
  int mAreaId = 0;  // the ranking tree its button opens
  std::function<void(int level)> onClick;

  void StartControl();
  void StopControl();
};

class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/MissionSelect";

  std::vector<Engine::Ref<MissionView>> mMissionViews;  // entry m is mission m + 1
  Engine::Ref<Engine::Transform> mTutorialRoot;
  Engine::Ref<Engine::Transform> mTutorialArrowRoot;
  std::function<void(int mission, int level)> onClick;

  // Fills every entry from the user's current area.
  void Setup();
  // The last level the player may choose (the menu cursor's start), or null.
  LevelView* HighestOpenLevel() const;
  void StartControl();
  void StopControl();
};

// The missions with their ten levels; a choice goes on to the player select.
class Scene : public Common::ViewScene<View> {
 public:
  static constexpr const char* kTypeName = App::Scene::ScreenName::kMissionSelect;

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  Engine::Routine OnResume() override;
  void StartControl() override;
  void StopControl() override;

 private:
  void OnSelect(int mission, int level);

  Engine::Ref<App::UI::BackButton> mBackButton;
};

void RegisterTemplates();

}  // namespace Scenes::MissionSelect
