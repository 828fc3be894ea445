#include "mission/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/json_record.h"
#include "engine/input/input_events.h"
#include "mission/game_manager.h"
#include "ships/player.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"

namespace Game {
namespace {

constexpr float kClearance = 45.0f;      // units above the ground ahead
constexpr float kHoldDistance = 420.0f;  // pattern centre before a closed gate
constexpr float kHoldRadius = 220.0f;

bool Finite(Engine::Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

Engine::Vector2 Autopilot::SteerToward(Engine::Vector3 position, Engine::Vector3 forward,
                                       Engine::Vector3 right, Engine::Vector3 up,
                                       Engine::Vector3 target) {
  Engine::Vector3 to = target - position;
  if (to.SqrMagnitude() < 1e-6f) {
    return {};
  }
  to = to.Normalized();
  const float x = Engine::Vector3::Dot(to, right);
  const float y = Engine::Vector3::Dot(to, up);
  const float z = Engine::Vector3::Dot(to, forward);
  const float yaw = std::atan2(x, z);
  const float pitch = std::atan2(y, std::sqrt(x * x + z * z));
  return {std::clamp(yaw * 2.0f, -1.0f, 1.0f), std::clamp(pitch * 3.0f, -1.0f, 1.0f)};
}

void Autopilot::Start() {
  Engine::InputEvents::InjectPadAdded(kPadId, kPadName);
}

void Autopilot::OnDestroy() {
  Engine::InputEvents::InjectPadRemoved(kPadId);
}

Engine::Vector3 Autopilot::Goal() const {
  Manager* manager = Manager::Instance();
  Game::Player* player = manager ? manager->Player() : nullptr;
  Stage::Tube* tube = Stage::Tube::Current();
  const Engine::Vector3 position = player->GetTransform()->Position();
  Engine::Vector3 goal = position + player->GetTransform()->Forward() * 200.0f;
  if (tube) {
    const Engine::Vector3 gate = tube->CapRoot() ? tube->CapRoot()->Position() : goal;
    if (tube->IsClosed() || tube->IsPreopen()) {
      // Circle in front of the closed gate, aiming a little ahead on the circle.
      const Engine::Vector3 centre = gate + Engine::Vector3{0, 0, -kHoldDistance};
      Engine::Vector3 from = position - centre;
      const float distance = std::sqrt(from.x * from.x + from.z * from.z);
      if (distance > kHoldRadius * 1.5f) {
        goal = centre;
      } else {
        const float angle = std::atan2(from.x, from.z) + 0.7f;
        goal = centre + Engine::Vector3{std::sin(angle), 0, std::cos(angle)} * kHoldRadius;
      }
      goal.y = gate.y;
    } else {
      goal = gate;
    }
  }
  if (manager->StageMng) {
    const Engine::Vector3 ahead = position + player->GetTransform()->Forward() * 80.0f;
    const float ground = std::max(manager->StageMng->GetGroundHeight(ahead, -1e6f),
                                  manager->StageMng->GetGroundHeight(position, -1e6f));
    goal.y = std::max(goal.y, ground + kClearance);
  }
  return goal;
}

void Autopilot::SetStick(Engine::Vector2 stick) {
  if ((stick - mStick).SqrMagnitude() < 1e-4f) {
    return;
  }
  mStick = stick;
  Engine::InputEvents::InjectStick(kPadId, false, stick);
}

void Autopilot::Update() {
  mFrames++;
  Manager* manager = Manager::Instance();
  if (!manager) {
    return;
  }
  const Manager::State state = manager->CurrentState();
  if (state == Manager::State::ToRanking || state == Manager::State::ToStageSelect) {
    if (!mFinished) {
      mFinished = true;
      SetStick({});
      Engine::Application::Quit();
    }
    return;
  }
  Game::Player* player = manager->Player();
  if (player && !Finite(player->GetTransform()->Position())) {
    mAllFinite = false;
  }
  if (!player || !manager->IsInGame() || !mAllFinite) {
    SetStick({});
    return;
  }
  const Engine::Transform* t = player->GetTransform();
  const Engine::Vector3 p = t->Position();
  if (manager->StageMng) {
    const float ground = manager->StageMng->GetGroundHeight(p, -1e6f);
    if (ground > -1e5f) {
      mMinClearance = std::min(mMinClearance, p.y - ground);
    }
  }
  mMaxAbsX = std::max(mMaxAbsX, std::abs(p.x));
  SetStick(SteerToward(t->Position(), t->Forward(), t->Right(), t->Up(), Goal()));
}

std::string Autopilot::Summary() const {
  Engine::Json line;
  Manager* manager = Manager::Instance();
  line["mission"] = manager ? manager->Stats().StageId() : 0;
  line["level"] = manager ? manager->Stats().StageLevel : 0;
  int ship = -1;
  if (manager && manager->StageMng && manager->StageMng->PlayerObject()) {
    const std::string& name = manager->StageMng->PlayerObject()->Name();
    if (name.rfind("Player", 0) == 0) {
      ship = std::atoi(name.c_str() + 6);
    }
  }
  line["ship"] = ship;
  line["seed"] = mSeed;
  line["state"] = manager ? Manager::StateName(manager->CurrentState()) : "none";
  line["score"] = manager ? manager->Stats().Score() : 0;
  line["defeats"] = manager ? manager->Stats().DefeatNum() : 0;
  line["time_left"] = manager ? manager->Stats().Time() : 0.0f;
  line["targets_left"] = manager && manager->onTargetsLeft ? manager->onTargetsLeft() : 0;
  line["frames"] = mFrames;
  size_t samples = 0;
  Engine::Json position = nullptr;
  if (manager && manager->Player()) {
    const auto& datas = manager->Player()->Tracer().Datas();
    samples = datas ? datas->size() : 0;
    const Engine::Vector3 p = manager->Player()->GetTransform()->Position();
    position = {p.x, p.y, p.z};
  }
  line["trace_samples"] = samples;
  line["position"] = position;
  line["finite"] = mAllFinite;
  line["min_clearance"] = mMinClearance;
  line["max_abs_x"] = mMaxAbsX;
  return line.dump();
}

}  // namespace Game
