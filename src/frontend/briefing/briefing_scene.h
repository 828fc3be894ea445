#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "frontend/common/view_scene.h"
#include "mission/ally_data.h"
#include "scene/scene_base.h"

namespace Engine {
class GameObject;
class ScrollRect;
}  // namespace Engine
namespace App::UI {
class BackButton;
class ButtonBase;
class ButtonFull;
class TextBase;
class TextCountup;
class TutorialText;
}  // namespace App::UI
namespace Scenes::Common {
class ShipIcon;
}

namespace Scenes::Briefing {

// One cell: an ally slot, a candidate from the ranking, or the ad slot.
class AllyView : public Engine::Behaviour {
 public:
  enum class Type : int { Empty = 0, Valid = 1, Ads = 2 };
  struct Arg {
    Type mType = Type::Empty;
    std::string mId;
    int mIconIndex = -1;  // ship model; the icon shows mIconIndex + 1
    std::string mName;
    int mLevel = 0;  // the ally's cost: the sum of its four levels
    int mGoodNum = 0;
    int mDefeatNum = 0;
    int mTimeSec = 0;
  };
  static constexpr const char* kCellAddress = "Scenes/Briefing/AllyView";
  static constexpr const char* kAdsAddress = "Scenes/Briefing/AdsView";

  Engine::Ref<App::UI::ButtonBase> mButton;
  Engine::Ref<Common::ShipIcon> mIconImage;
  Engine::Ref<App::UI::TextBase> mNameText;
  Engine::Ref<App::UI::TextBase> mLevelText;
  Engine::Ref<App::UI::TextBase> mGoodText;
  Engine::Ref<App::UI::TextBase> mDefeatText;
  Engine::Ref<App::UI::TextBase> mTimeText;
  Engine::Ref<Engine::GameObject> mDetailActive;  // the figures, hidden on an empty slot
  Engine::Ref<Engine::GameObject> mMaskActive;    // over a chosen candidate
  std::function<void()> onClick;

  static AllyView* Create(Engine::Transform* root, bool is_ads);
  void Setup(const Arg& arg);
  const Arg& ArgValue() const { return mArg; }
  bool IsEmpty() const { return mArg.mType == Type::Empty; }
  bool IsAds() const { return mArg.mType == Type::Ads; }
  bool IsMasked() const;
  bool IsSameUser(const AllyView& cell) const { return cell.mArg.mId == mArg.mId; }
  void SetMask(bool on);
  void StopControl() { onClick = {}; }

 private:
  Arg mArg;
};

class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/Briefing";
  struct Arg {
    int mCostLv = 1;
    int mSelectableNum = 3;
    bool mIsAdsButton = true;
  };

  Engine::Ref<App::UI::ButtonFull> mStartButton;
  Engine::Ref<Engine::Transform> mSelectedAllysRoot;
  Engine::Ref<Engine::Transform> mSelectableAllysRoot;
  Engine::Ref<Engine::ScrollRect> mScrollRect;      // the candidates' list
  Engine::Ref<Engine::Transform> mSlotsViewport;    // the slots' window (they scroll past 3 rows)
  Engine::Ref<Engine::Transform> mCandidatesLabel;  // moves down as slots are added
  Engine::Ref<App::UI::TextCountup> mCostCounter;
  Engine::Ref<App::UI::TextBase> mCostText;
  Engine::Ref<Engine::GameObject> mCostAlert;  // pulses while the cost is over the limit
  std::vector<Engine::Ref<Engine::Transform>> mTutorialRoots;
  std::vector<Engine::Ref<Engine::Transform>> mTutorialArrowRoots;
  Engine::Ref<App::UI::TutorialText> mHintBalloon;  // the last hint's
  Engine::Ref<Engine::GameObject> mLoadingDataActive;
  Engine::Ref<Engine::GameObject> mNoCandidates;  // shown when the list stays empty
  std::vector<Engine::Ref<AllyView>> mSelectedAllyViews;
  std::vector<Engine::Ref<AllyView>> mSelectableAllyViews;
  Engine::Ref<AllyView> mAdsView;
  Game::Param mCostParam;
  int mExtraCost = 0;
  std::function<void()> onClickStart;

  void Setup(const Arg& arg);
  void SetupAlly(const std::vector<AllyView::Arg>& cell_args);
  void AddAdsButton();
  AllyView* CreateEmptyCell(AllyView* cell);
  void UpdateCost();
  std::vector<Game::AllyData> GetAllyDatas() const;
  void StartControl();
  void StopControl();

  int CostSum() const;
  int CostLimit() const;
  // The cost the ad slot adds: half the base limit, from the base limit each time.
  int ExtraPerAd();
  bool IsLoaded() const { return mIsLoaded; }
  void OnClickCandidate(AllyView& cell);
  void OnClickSlot(AllyView& slot);

 private:
  // Places the slots (the ad slot last) and the candidates in their grids, the list below the
  // slots, and the first hint over the slots.
  void Layout();

  Arg mArg;
  bool mIsLoaded = false;
};

// Between the player select and the sortie: picks other players' traces
// as allies within the cost limit of the ship's Cost level.
class Scene : public Common::ViewScene<View> {
 public:
  static constexpr const char* kTypeName = "Scenes.Briefing.Scene";
  static constexpr const char* kCmdCostLimit = "CostLimit";
  static constexpr const char* kCmdSelectableAllyNum = "SelectableAllyNum";
  static constexpr const char* kStartLockKey = "ButtonAdsplayerselect_start";

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  Engine::Routine OnResume() override;
  void StartControl() override;
  void StopControl() override;

  // A candidate cell for each record with a trace, in their order; a trace that does not
  // decode is left out.
  static std::vector<AllyView::Arg> CandidatesOf(const std::vector<Game::AllyRecord>& records);

 private:
  Engine::Task<> OnReceivedRanking();
  void OnClickStart();
  // Reads the chosen allies' traces, then Launch; on a failure the briefing stays.
  void StartSortie();
  Engine::Task<> LoadAlliesAndStart();
  // Good marks, counters, and the change to the in-game screen.
  void Launch();

  Engine::Ref<App::UI::BackButton> mBackButton;
  bool mHasArg = false;
  View::Arg mArg;
};

void RegisterTemplates();

}  // namespace Scenes::Briefing
