/*
 * Follows a sortie frame by frame and turns what it saw into one line of JSON. AfterFrame copies
 * the manager's figures into members, measures the flight and the framing, and then asks
 * IsMissionOver whether the run has ended; after that, further calls change nothing. Because the
 * figures are copies, Summary can still report them when the manager has gone. Only the screen's
 * name is read at the time of the report.
 */
#include "mission/sortie_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/json_record.h"
#include "engine/render/camera.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "online/ranking.h"
#include "scene/scene_manager.h"
#include "ships/ally.h"
#include "ships/player.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"

namespace Game {
namespace {

constexpr float kClearanceReach = 10.0f;  // ground above the ship closer than this counts

using Engine::Vector3;

// False if any coordinate is NaN or infinite.
bool Finite(Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Stage::Camera* StageCamera(const Manager& manager) {
  return manager.StageMng ? manager.StageMng->Camera() : nullptr;
}

}  // namespace

void SortieSummary::AfterFrame() {
  if (mOver) {
    return;
  }
  mFrames++;
  Manager* manager = Manager::Instance();
  if (manager) {
    mSawGame = true;
    // The cause is set once and then kept, so later states cannot replace it.
    if (mOverBy.empty() && manager->CurrentState() == Manager::State::Clear) {
      mOverBy = "clear";
    } else if (mOverBy.empty() && manager->CurrentState() == Manager::State::Over) {
      // The Over state does not tell why: time still left means the ship was lost, and no time
      // left means the clock ran out.
      mOverBy = manager->Stats().Time() > 0.0f ? "destroyed" : "timeover";
    }
    Remember(*manager);
    WatchFlight(*manager);
    WatchFrame(*manager);
  }
  // Tested after the recording above, so the figures of the final frame are in the summary.
  if (IsMissionOver(manager)) {
    mOver = true;
    if (mQuitWhenOver) {
      Engine::Application::Quit();
    }
  }
}

void SortieSummary::Remember(Manager& manager) {
  mMission = manager.Stats().StageId();
  mLevel = manager.Stats().StageLevel;
  mState = Manager::StateName(manager.CurrentState());
  mScore = manager.Stats().Score();
  mDefeats = manager.Stats().DefeatNum();
  mTimeLeft = manager.Stats().Time();
  // A manager without a counter reports 0, the same as no targets left.
  mTargetsLeft = manager.onTargetsLeft ? manager.onTargetsLeft() : 0;
  const Stage::Tube* tube = Stage::Tube::Current();
  // -1 stands for no tube; otherwise this is the phase's number.
  mTube = tube ? static_cast<int>(tube->CurrentPhase()) : -1;
  if (manager.StageMng && manager.StageMng->PlayerObject()) {
    const std::string& name = manager.StageMng->PlayerObject()->Name();
    // Tests for the prefix, then reads the digits after its six letters: "Player12" gives 12. A
    // name with no digits there gives 0.
    if (name.rfind("Player", 0) == 0) {
      mShip = std::atoi(name.c_str() + 6);
    }
  }
  // Resizing keeps the existing lines, so the shots and lock-ons of an ally whose ship has left
  // the list stay at their last values. Lines pair with AllyDatas by index.
  mAllies.resize(manager.AllyDatas.size());
  for (size_t i = 0; i < manager.AllyDatas.size(); ++i) {
    const AllyData& data = manager.AllyDatas[i];
    AllyLine& line = mAllies[i];
    line.id = data.mId;
    line.name = data.mName;
    line.kills = data.mDefeatNum;
    line.end = data.mEnd;
  }
  for (const auto& ship : manager.Allys()) {
    // Ships that are not an Ally give null and are skipped. These figures live on the ship, unlike
    // the kills, which come from AllyDatas.
    const auto* ally = dynamic_cast<const Ally*>(ship.Get());
    for (AllyLine& line : mAllies) {
      if (ally && ally->Is(line.id)) {
        const Ally::Figures& f = ally->GetFigures();
        line.shots = f.shots;
        line.lockons = f.lockons;
        line.waited = f.waited;
        line.hurried = f.hurried;
      }
    }
  }
  const Player* player = manager.Player();
  // With the player gone, hp drops to 0 and the position is reported as null, while the trace
  // keeps its last text and count.
  mHasPosition = player != nullptr;
  mHp = player ? player->Hp() : 0.0f;
  if (player) {
    mPosition = player->GetTransform()->Position();
    const auto& datas = player->Tracer().Datas();
    const size_t samples = datas ? datas->size() : 0;
    // This runs every frame, so the trace is serialised again only when its sample count has
    // changed or there is no text yet.
    if (samples != mTraceSamples || mTraceText.empty()) {
      mTraceText = player->Tracer().Serialize();
    }
    mTraceSamples = samples;
  }
}

void SortieSummary::WatchFlight(const Manager& manager) {
  const Player* player = manager.Player();
  if (!player) {
    return;
  }
  const Vector3 p = player->GetTransform()->Position();
  // One bad position clears the flag for good, and the test below then stops the measuring, so NaN
  // or infinity cannot enter the minimum or maximum.
  if (!Finite(p)) {
    mAllFinite = false;
  }
  if (!manager.IsInGame() || !mAllFinite) {
    return;
  }
  const Stage::Tube* tube = Stage::Tube::Current();
  const bool inside = tube && (tube->IsIn() || tube->IsCore());
  if (manager.StageMng && !inside) {  // the tunnel and chamber run below the hills
    // Measured from a little above the ship: it may pass under a leaning rock.
    const float ground = manager.StageMng->GetGroundHeightBelow(p, kClearanceReach, -1e6f);
    // The -1e6 passed in as the answer for no ground fails this test and leaves the minimum alone.
    // A ship at height 12 over ground at 15 records -3, so a negative clearance means below the
    // ground.
    if (ground > -1e5f) {
      mMinClearance = std::min(mMinClearance, p.y - ground);
    }
  }
  mMaxAbsX = std::max(mMaxAbsX, std::abs(p.x));
}

void SortieSummary::WatchFrame(const Manager& manager) {
  const Player* player = manager.Player();
  const Stage::Camera* rig = StageCamera(manager);
  const View* view = manager.GameView;
  const Engine::Camera* cam = rig ? rig->Cam() : nullptr;
  // Only frames with a living player and a controllable camera count, which makes mOffFrame out of
  // mChased a fair share.
  if (!player || player->IsDead() || !cam || !view || !rig->IsControlable()) {
    return;
  }
  mChased++;
  const Vector3 screen = cam->WorldToScreenPoint(player->GetTransform()->Position());
  // A point at or behind the camera has no meaningful screen position, so depth is tested before x
  // and y.
  if (screen.z <= 0 || !view->SafeFrame().Contains({screen.x, screen.y})) {
    mOffFrame++;
  }
}

bool SortieSummary::IsMissionOver(const Manager* manager) {
  if (!manager) {
    // No manager means "not started" until one has been seen, and "over" afterwards.
    return mSawGame;  // the in-game screen has gone
  }
  // Left from the pause ("exit"): over once the title has ended the mission's world.
  const Manager::State state = manager->CurrentState();
  if (state == Manager::State::ToRanking) {
    // Over once the ranking screen shows its list (or after ten seconds).
    ::Ranking* ranking = App::Manager::Instance()->Ranking();
    const bool listed = ranking && !ranking->IsBusy() && !ranking->IsLoadingShown();
    // The frame counter stands after the `||`, so it advances only in frames where the list is not
    // yet shown.
    return (IsScreenShown(App::Scene::ScreenName::kRanking) && listed) ||
           ++mFramesInRanking > kWaitForScreenFrames;
  }
  if (state != Manager::State::Clear) {
    return false;
  }
  // A clear is over once the debriefing, which follows the result fly-by, has added its
  // bonuses and saved. The fly-by does not run when the ship was gone at the clear.
  const Stage::Camera* camera = StageCamera(*manager);
  if (camera && camera->IsResult()) {
    // Remembered because the frame limit below counts only after a fly-by has been seen. Without
    // one, only the debriefing screen ends the run.
    mSawResult = true;
    return false;
  }
  // A run that ends there waits for the debriefing's figures to stop counting, so that its last
  // picture shows what the player reads.
  return IsScreenShown(App::Scene::ScreenName::kDebriefing, mQuitWhenOver) ||
         (mSawResult && ++mFramesAfterResult > kWaitForScreenFrames);
}

bool SortieSummary::IsScreenShown(const char* type_name, bool settled) const {
  auto* scenes = App::Manager::Instance()->Scene();
  auto* top = scenes ? scenes->GetCurrentScene(App::Scene::Layer::Scenes) : nullptr;
  // The name is compared as text, not by pointer. A screen does not count while a scene change is
  // under way, and `settled` also waits for the screen to come to rest.
  return top && std::string_view(top->TypeName()) == type_name && !scenes->IsBusy() &&
         (!settled || top->IsSettled());
}

std::string SortieSummary::Summary() const {
  Engine::Json line;
  line["mission"] = mMission;
  line["level"] = mLevel;
  line["ship"] = mShip;
  line["seed"] = mSeed;
  line["state"] = mState;
  line["score"] = mScore;
  line["defeats"] = mDefeats;
  line["time_left"] = mTimeLeft;
  line["targets_left"] = mTargetsLeft;
  line["over_by"] = mOverBy;
  line["tube"] = mTube;
  line["frames"] = mFrames;
  line["trace_samples"] = mTraceSamples;
  line["hp"] = mHp;
  line["position"] =
      mHasPosition ? Engine::Json{mPosition.x, mPosition.y, mPosition.z} : Engine::Json(nullptr);
  line["finite"] = mAllFinite;
  line["min_clearance"] = mMinClearance;
  line["max_abs_x"] = mMaxAbsX;
  line["chased_frames"] = mChased;
  line["off_frame"] = mOffFrame;
  // Starting from an explicit array makes a mission without allies report an empty list.
  Engine::Json allies = Engine::Json::array();
  for (const AllyLine& a : mAllies) {
    allies.push_back({{"id", a.id},
                      {"name", a.name},
                      {"kills", a.kills},
                      {"end", a.end},
                      {"shots", a.shots},
                      {"lockons", a.lockons},
                      {"waited_at_gate", a.waited},
                      {"hurried", a.hurried}});
  }
  line["allies"] = allies;
  auto* hub = App::Manager::Instance();
  auto* top =
      hub && hub->Scene() ? hub->Scene()->GetCurrentScene(App::Scene::Layer::Scenes) : nullptr;
  line["screen"] = top ? top->TypeName() : "none";
  return line.dump();
}

}  // namespace Game
