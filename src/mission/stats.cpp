/*
 * Keeps the running figures of a mission and tells listeners when Set or Add has been called.
 * UpdateTime goes through Set, so the countdown raises the event as well. The mission id comes
 * from the debug value if that names a valid mission, else from mStageId. SaveTopScore then
 * carries the result out of here, first into the local save and then into the player's ranking
 * record, if there is one.
 */
#include "mission/stats.h"

#include <algorithm>
#include <string>

#include "core/manager.h"
#include "core/param.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "mission/current_mission.h"
#include "online/ranking.h"
#include "persistence/user.h"
#include "ships/player.h"

namespace Game {
namespace {

int MissionCount() {
  // Entry 0 of the table is unused: mission ids start at 1.
  return std::max(0, static_cast<int>(Stage::StageData::StageDatas().mDatas.size()) - 1);
}

// The debug override of the mission id; -1 when unset or when it names no
// shipped mission (a stale saved value must not index past the save data).
int DebugStage() {
  const std::string text = App::Command::GetString(Stats::kStageCommand);
  const int stage = text.empty() ? -1 : App::Command::GetInt(Stats::kStageCommand);
  // Ids start at 1, so 0 counts as unset just like -1. With a table of 5 entries, ids 1 to 4 pass.
  return stage >= 1 && stage <= MissionCount() ? stage : -1;
}

}  // namespace

Stats::Stats() {
  RegisterCommand();
  mStageId = DebugStage();
}

void Stats::RegisterCommand() {
  App::Command::AddCmd(kStageCommand, {}, -1, false, "#debug_help_stage");
  App::Command::SetRange(kStageCommand, -1, MissionCount());
}

int Stats::StageId() const {
  const int debug = DebugStage();
  return debug >= 0 ? debug : mStageId;
}

const Stage::StageData::Data* Stats::CurrentStageData() const {
  return Stage::StageData::Get(StageId());
}

// Zero is a real value here, so passing 0 resets a field. The event is raised once per call, even
// if no field changed.
void Stats::Set(int score, int top_score, int stage_id, float time, float cleared_time,
                int saved_score, int top_stage_id, int defeat) {
  if (score >= 0) {
    mScore = score;
  }
  if (top_score >= 0) {
    mTopScore = top_score;
  }
  if (stage_id >= 0) {
    mStageId = stage_id;
  }
  if (time >= 0) {
    mTime = time;
  }
  if (cleared_time >= 0) {
    mClearedTime = cleared_time;
  }
  if (saved_score >= 0) {
    mSavedScore = saved_score;
  }
  if (top_stage_id >= 0) {
    mTopStageId = top_stage_id;
  }
  if (defeat >= 0) {
    mDefeatNum = defeat;
  }
  Raise();
}

void Stats::Add(int score, int defeat) {
  if (score >= 0) {
    mScore += score;
    APP_TRACE("Score: +" + std::to_string(score) + " => " + std::to_string(mScore));
    // A tie counts as a new best: 900 + 100 against a top score of 1000 leaves the score alone but
    // moves mTopStageId to this mission.
    if (mScore >= mTopScore) {
      mTopScore = mScore;
      mTopStageId = mStageId;
      APP_TRACE("TopScore:" + std::to_string(mTopScore) +
                " TopStage:" + std::to_string(mTopStageId));
    }
  }
  if (defeat >= 0) {
    mDefeatNum += defeat;
    APP_TRACE("Defeat: +" + std::to_string(defeat) + " => " + std::to_string(mDefeatNum));
  }
  Raise();
}

float Stats::UpdateTime() {
  // The clamp also matters to Set, which ignores negative values: with 0.01 s left and a 0.016 s
  // frame, an unclamped -0.006 would be dropped and the clock would stay at 0.01.
  const float time = std::max(0.0f, mTime - Engine::Time::deltaTime());
  Set(-1, -1, -1, time, -1, -1, -1, -1);
  return time;
}

App::SaveData::Area::Stage::Level* Stats::LevelSaveData() const {
  auto* user = App::Manager::Instance()->User();
  const int stage = StageId();
  if (!user || stage < 1 || stage > App::SaveData::kStageCount || StageLevel < 1 ||
      StageLevel > App::SaveData::kLevelCount) {
    return nullptr;
  }
  // Ids and levels count from 1, the arrays from 0: mission 2, level 3 is stage[1].levels[2].
  return &user->Area().stage[stage - 1].levels[StageLevel - 1];
}

void Stats::SaveTopScore() {
  auto* hub = App::Manager::Instance();
  if (App::SaveData::Area::Stage::Level* level = LevelSaveData()) {
    // Overwrites the stored score without comparing, so the save ends up with whatever mTopScore
    // holds now. This comes before the ranking part, which reads the total score from the same
    // save area.
    level->score = mTopScore;
    hub->User()->Save();
  }

  ::Ranking* ranking = hub->Ranking();
  if (!ranking) {
    return;
  }
  auto* user = hub->User();
  if (Ranking::Data* record = ranking->MyData(); record && user) {
    std::string trace;
    if (Player* player = CurrentPlayer()) {
      trace = player->Tracer().Serialize();
    }
    const auto& levels = user->Area().CurrentPlayer().status_levels;
    auto level_of = [&levels](PlayerData::StatusType type) {
      return levels[static_cast<size_t>(type)];
    };
    record
        ->SetDataExt(trace, level_of(PlayerData::StatusType::Cost),
                     level_of(PlayerData::StatusType::Beam),
                     level_of(PlayerData::StatusType::Homing),
                     level_of(PlayerData::StatusType::Shield), -1, mDefeatNum, false, true)
        .Forget();
    record
        ->SetData({}, user->Area().GetTotalScore(), user->Area().selected_player_index, -1, -1,
                  true)
        .Forget();
  }
  ranking->SaveData();
}

int Stats::AddListener(Listener listener) {
  const int id = mNextListener++;
  mEvent.emplace_back(id, std::move(listener));
  return id;
}

void Stats::RemoveListener(int id) {
  std::erase_if(mEvent, [id](const auto& entry) { return entry.first == id; });
}

void Stats::Raise() {
  // Iterates over a copy, so a listener may add or remove listeners while it runs. One removed
  // during the round is still called in that round.
  const auto listeners = mEvent;
  for (const auto& [id, listener] : listeners) {
    listener(*this);
  }
}

}  // namespace Game
