#pragma once

#include <functional>
#include <vector>

#include "core/param.h"
#include "persistence/user.h"

namespace Game {

// The counters of the mission in progress. Every change raises one event.
class Stats {
 public:
  using Listener = std::function<void(const Stats&)>;

  Stats();

  // Negative arguments leave their field unchanged.
  void Set(int score, int top_score, int stage_id, float time, float cleared_time, int saved_score,
           int top_stage_id, int defeat);
  void Add(int score, int defeat);
  // Remaining time minus this frame's scaled delta, never below 0.
  float UpdateTime();
  // Stores the best score of the current mission and level in the save data.
  void SaveTopScore();

  int AddListener(Listener listener);
  void RemoveListener(int id);

  int Score() const { return mScore; }
  int TopScore() const { return mTopScore; }
  float Time() const { return mTime; }
  float ClearedTime() const { return mClearedTime; }
  void SetClearedTime(float t) { mClearedTime = t; }
  int SavedScore() const { return mSavedScore; }
  int DefeatNum() const { return mDefeatNum; }
  int TopStageId() const { return mTopStageId; }
  // The debug value "Stage" when it is 0 or more, else the chosen mission.
  int StageId() const;
  void SetStageId(int id) { mStageId = id; }
  int StageLevel = 1;

  const Stage::StageData::Data* CurrentStageData() const;
  // The save data of the current mission and level, or null outside 1..4 / 1..10.
  App::SaveData::Area::Stage::Level* LevelSaveData() const;

  static constexpr const char* kStageCommand = "Stage";
  // Registers the debug value kStageCommand, limited to the shipped missions.
  static void RegisterCommand();

 private:
  void Raise();

  int mScore = 0;
  int mTopScore = 0;
  float mTime = 0;
  float mClearedTime = 0;
  int mSavedScore = 0;
  int mDefeatNum = 0;
  int mStageId = -1;
  int mTopStageId = 0;
  int mNextListener = 1;
  std::vector<std::pair<int, Listener>> mEvent;
};

}  // namespace Game
