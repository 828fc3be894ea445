#pragma once

#include <vector>

#include "engine/core/task.h"
#include "engine/math/color.h"
#include "online/ranking_data.h"
#include "scene/common_dialog.h"

namespace App::UI {
class ButtonFull;
class TextBase;
}  // namespace App::UI

namespace Engine {
class Image;
class ScrollRect;
}  // namespace Engine

namespace App::Scene::Ranking {

// One row of the list: rank (with a trophy for the first three), name,
// score, good count and date; the player's row in yellow.
class CellView : public Engine::Behaviour {
 public:
  static constexpr const char* kAddress = "Common/Ranking/RankingCell";
  static constexpr Engine::Color kMyRankColor{1.0f, 0.92156863f, 0.015686275f, 1.0f};

  struct Arg {
    int mRank = 0;
    std::string mName;
    int mScore = 0;
    int mMissionId = 0;
    int mAchieve = 0;
    int64_t mDate = 0;
    int mIconIdx = 0;
    bool mIsMyRank = false;
    bool mScoreIsTime = false;
    RankingData mData;
    std::string MissionText() const { return std::to_string(mData.good); }
  };

  Engine::Ref<UI::TextBase> mRankText;
  Engine::Ref<UI::TextBase> mNameText;
  Engine::Ref<UI::TextBase> mScoreText;
  Engine::Ref<UI::TextBase> mStageText;
  Engine::Ref<UI::TextBase> mDateText;
  Engine::Ref<UI::TextBase> mAchieveText;
  Engine::Ref<Engine::GameObject> mAchieveIconActive;
  Engine::Ref<Engine::Image> mTrophy;  // gold, silver, bronze by rank

  void Setup(const Arg& arg);
  int TrophyFrame() const { return mTrophyFrame; }  // -1 = hidden

  // "yyyy/MM/dd" of a record date (milliseconds since 0001-01-01); empty for <= 0.
  static std::string DateText(int64_t date);
  static std::string ScoreText(int score, bool is_time);

 private:
  int mTrophyFrame = -1;
};

struct Arg {
  int mAreaId = -1;  // negative: the user's current area
  bool mIsRefresh = false;
  std::vector<RankingData> mDatas;
};

class View : public CommonDialog::ViewBase {
 public:
  static constexpr const char* kAddress = "Common/Ranking/Ranking";

  Engine::Ref<CellView> mMyRank;
  Engine::Ref<Engine::Transform> mContents;
  Engine::Ref<UI::ButtonFull> mEditNameButton;
  Engine::Ref<Engine::ScrollRect> mScrollRect;
  bool mScoreIsTime = false;
  std::function<void(const std::string&)> OnNameChanged;
  std::function<void()> OnClickEditNameButton;

  void Setup(Arg* arg);
  void UpdateRanking();
  void SetMyName(const std::string& name);
  bool HasMyRank() const;
  const std::string& MyRankName() const { return mMyRankArg.mName; }
  std::vector<CellView*> Rows() const;
  float ScrollTarget() const { return mScrollAdjust; }

  void StartControl();
  void StopControl() override;

 protected:
  void Update() override;

 private:
  void UpdateMyRank();

  Arg* mArg = nullptr;
  float mScrollAdjust = -1;
  float mScrollWait = 0;
  CellView::Arg mMyRankArg;
};

// The best records of an area's ranking with the player's own rank below;
// the player renames here.
class Scene : public CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = "App.Scene.Ranking.Scene";
  static constexpr int kNameLimit = 16;
  using Arg = Ranking::Arg;
  const char* TypeName() const override { return kTypeName; }

  // Adds the screen over the current one; a negative area is the user's.
  static void Open(int area_id, bool is_refresh);

  // Without an argument: the user's area, no forced refresh.
  void OnCreate() override;
  void OnCreate(const Arg& arg);
  Engine::Routine OnResume() override;
  void StartControl() override;
  void StopControl() override;

  View* GetView() const { return mView.Get(); }
  bool IsLoaded() const { return mIsLoaded; }

 private:
  Engine::Task<bool> GetTop10();
  void OpenRename();

  Arg mArg;
  Engine::Ref<View> mView;
  bool mIsLoaded = false;
};

void RegisterTemplates();
// Lets the online services open the message box and draw the loading
// indicator (built under `parent` when first shown).
void InstallOnlineServices(Engine::Transform* parent);

}  // namespace App::Scene::Ranking
