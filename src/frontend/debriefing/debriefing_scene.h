#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "frontend/common/view_scene.h"
#include "scene/scene_base.h"

namespace Engine {
class GameObject;
class Image;
}  // namespace Engine
namespace App::UI {
class ButtonBase;
class ButtonFull;
class TextBase;
class TextCountup;
}  // namespace App::UI
namespace Scenes::Common {
class ShipIcon;
}

namespace Scenes::DeBriefing {

// One card: the player's own ship or an ally, with kills, share of all kills
// and flight time; an ally's card has a good button.
class AllyView : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "Scenes/DeBriefing/AllyView";
  struct Arg {
    int mIconIndex = -1;
    std::string mName;
    int mContrib = 0;  // percent of all kills, truncated
    int mGoodNum = 0;
    int mDefeatNum = 0;
    int mTimeSec = 0;
    std::function<void()> mOnClick;  // the good mark (allies only)
  };

  Engine::Ref<App::UI::ButtonBase> mButton;  // the good button; may be absent
  Engine::Ref<Common::ShipIcon> mIconImage;
  Engine::Ref<App::UI::TextBase> mNameText;
  Engine::Ref<App::UI::TextBase> mContribText;
  Engine::Ref<Engine::Image> mGoodIcon;  // lit once marked
  Engine::Ref<App::UI::TextBase> mGoodText;
  Engine::Ref<App::UI::TextBase> mDefeatText;
  Engine::Ref<App::UI::TextBase> mTimeText;

  void Setup(const Arg& arg);
  bool IsGoodSent() const { return mIsGoodSent; }
  const Arg& ArgValue() const { return mArg; }

 private:
  void OnGood();

  Arg mArg;
  bool mIsGoodSent = false;
};

class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/DeBriefing";
  struct Arg {
    std::vector<AllyView::Arg> mCellArgs;
  };

  Engine::Ref<AllyView> mPlayerView;
  std::array<Engine::Ref<App::UI::TextCountup>, 3> mScoreTexts;  // score, level and time bonus
  Engine::Ref<App::UI::ButtonFull> mNextButton;
  Engine::Ref<Engine::Transform> mAllysRoot;
  Engine::Ref<Engine::Transform> mTutorialRoot;      // the hint below the cards
  Engine::Ref<Engine::Transform> mTutorialHighRoot;  // over the scores, when cards fill the room
  std::vector<Engine::Ref<AllyView>> mAllyViews;
  std::function<void()> onClickNext;

  // Fills the cards, adds the bonuses to the score and saves it with the ranking record.
  void Setup(Arg& arg);

  // Whether a score or bonus is still counting up to its value.
  bool IsCounting() const;

  static int Contribution(int kills, float divisor);
  static int LevelBonus(int level) { return level * 10000; }
  static int TimeBonus(float seconds_left);
};

// After a cleared sortie: who did what, the bonuses, the save; on to the
// mission select.
class Scene : public Common::ViewScene<View> {
 public:
  static constexpr const char* kTypeName = App::Scene::ScreenName::kDebriefing;

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  Engine::Routine OnResume() override;
  void StartControl() override;
  void StopControl() override;
  bool IsSettled() const override { return !(mView && mView->IsCounting()); }

 private:
  // On to the mission select, after the review question when it is due.
  void OnClickNext();

  bool mHasArg = false;
  bool mIsLeaving = false;
  View::Arg mArg;
};

void RegisterTemplates();

}  // namespace Scenes::DeBriefing
