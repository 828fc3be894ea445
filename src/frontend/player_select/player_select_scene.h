#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/color.h"
#include "frontend/common/view_scene.h"
#include "scene/scene_base.h"

namespace Engine {
class GameObject;
class Image;
}  // namespace Engine
namespace App::UI {
class BackButton;
class ButtonAds;
class ButtonBase;
class TextBase;
}  // namespace App::UI

namespace Scenes::Common {
class ShipIcon;
}

namespace Scenes::PlayerSelect {

// One status gauge of a ship: a pip per possible level, white up to the
// level, grey above it, hidden beyond the ship's maximum; its button picks
// the status in level-up mode.
class StatusView : public Engine::Behaviour {
 public:
  static constexpr int kPipCount = 10;
  static constexpr Engine::Color kOnColor{1, 1, 1, 1};
  static constexpr Engine::Color kOffColor{0.5f, 0.5f, 0.5f, 1};
  static constexpr Engine::Color kFlashColor{0, 1, 0, 1};
  static constexpr Engine::Color kActiveColor{0, 0, 1, 1};
  static constexpr int kAnimSteps = 16;
  static constexpr int kAnimStepFrames = 4;

  struct Arg {
    int mPlayerId = 0;
    int mType = 0;  // Game::PlayerData::StatusType
    int mLevel = 0;
  };

  std::vector<Engine::Ref<Engine::Image>> mImages;  // the pips
  Engine::Ref<App::UI::ButtonBase> mButton;
  Engine::Ref<Engine::Image> mButtonImage;  // tinted while the status can be picked
  std::function<void()> onClick;

  void Setup(const Arg& arg);
  // One level more: false at the maximum. Plays the new pip's animation and the sound.
  bool AddLevel();
  void SetActiveButton(bool on);
  bool IsMaxLevel() const { return mArg.mLevel >= mMaxLevel; }
  int Level() const { return mArg.mLevel; }
  int MaxLevel() const { return mMaxLevel; }
  bool IsAnimating() const { return mIsAnimating; }

  // The pip animation at step k (0..15): scale 2.0 down to 1.0, green on the
  // first two frames of every four.
  static float AnimScale(int step);
  static Engine::Color AnimColor(int step);

 private:
  void Redraw();
  Engine::Routine AnimatePip(int pip);

  Arg mArg;
  int mMaxLevel = 0;
  bool mIsAnimating = false;
};

// One ship: its badge, four gauges, and the start and level-up buttons.
class PlayerView : public Engine::Behaviour {
 public:
  struct Arg {
    int mPlayerId = 0;
    std::vector<int> mStatusLevels;
    bool mIsSelected = false;
  };

  Engine::Ref<Common::ShipIcon> mIcon;
  std::array<Engine::Ref<StatusView>, 4> mStatusViews;
  Engine::Ref<App::UI::ButtonAds> mStartButton;
  Engine::Ref<App::UI::ButtonAds> mLvupButton;
  Engine::Ref<Engine::Image> mFrame;  // the card's border, lit in level-up mode
  std::function<void()> onClickStart;
  std::function<void()> onClickLvup;
  std::function<void(int type)> onLvup;

  void Setup(const Arg& arg);
  void StartControl();
  void StopControl();
  void HideButtons(bool hide);
  void SetActiveStatusButtons(bool on);
  void SetHighlight(bool on);
  bool IsMaxLevel() const { return mIsMaxLevel; }
  int PlayerId() const { return mArg.mPlayerId; }

 private:
  Arg mArg;
  bool mIsMaxLevel = false;
};

class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/PlayerSelect";

  std::vector<Engine::Ref<PlayerView>> mPlayerViews;  // ship index = position
  Engine::Ref<Engine::Transform> mTutorialRoot;
  Engine::Ref<Engine::GameObject> mLvupPrompt;  // shown in level-up mode
  std::function<void(int player_id)> onClickStart;
  std::function<void(int player_id)> onClickLvup;
  std::function<void(int player_id, int type)> onLvup;

  void Setup();
  void StartControl();
  void StopControl();
  // Level-up mode for `player_id`: only its gauges can be picked; off shows every ship's
  // buttons again.
  void SelectViewForLvup(bool on, int player_id);
  bool IsLvupMode() const { return mIsLvupMode; }

 private:
  bool mIsLvupMode = false;
  int mSelectedId = -1;  // the ship that launches, marked outside level-up mode
};

// Every ship side by side; one status of one ship goes up a level per
// level-up press; start goes on to the briefing (after the name entry on
// the first sortie).
class Scene : public Common::ViewScene<View> {
 public:
  static constexpr const char* kTypeName = App::Scene::ScreenName::kPlayerSelect;
  static constexpr int kNameLimit = 16;

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  Engine::Routine OnResume() override;
  void StartControl() override;
  void StopControl() override;

 private:
  void OnClickStart(int player_id);
  void OnClickLvup(int player_id);
  void OnLvup(int player_id, int type);
  Engine::Task<> NextScene(int player_id);

  Engine::Ref<App::UI::BackButton> mBackButton;
};

void RegisterTemplates();

}  // namespace Scenes::PlayerSelect
