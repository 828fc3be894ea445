#include "mission/autopilot.h"

#include <algorithm>
#include <cmath>

#include "enemies/enemy_base.h"
#include "enemies/enemy_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input_events.h"
#include "engine/physics/collider.h"
#include "engine/render/camera.h"
#include "mission/game_manager.h"
#include "mission/game_view.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "ui/u3d/spline.h"
#include "weapons/bullet_icon.h"

namespace Game {
namespace {

using Engine::Vector3;

constexpr float kCruiseClearance = 40.0f;  // units above the ground while travelling
constexpr float kAttackClearance = 20.0f;  // ... while closing on a ground target
constexpr float kAttackRange = 350.0f;     // distance at which the attack run starts
constexpr float kPullUpRange = 80.0f;      // distance at which it pulls up over a target
constexpr float kPullUpHeight = 50.0f;     // height above the target while extending
constexpr float kOverpass = 0.0f;          // aim this far above a target's centre
// Past the target it flies on only this far before the reverse brings it round for the next
// run: a longer extension climbs over the ridges beside a target and comes back too high to
// shoot.
constexpr float kExtendRange = 150.0f;
constexpr float kReverseRange = 120.0f;    // a target further behind than this is turned to
constexpr float kGiveUpSec = 45.0f;        // a target not destroyed in this time is dropped
constexpr float kGateRunUp = 300.0f;       // approach line length in front of the gate
constexpr float kTunnelLookAhead = 60.0f;  // units along the tunnel
constexpr float kHoldDistance = 420.0f;    // pattern centre before a closed gate
constexpr float kHoldRadius = 220.0f;
constexpr float kPi = 3.14159265f;
constexpr float kCoreWeave = 0.5f;  // sideways stick of the weave that spoils the core's aim
constexpr float kCoreFreq =
    1.5f;  // its angular frequency (radians per second)   // sideways stick while facing the core
constexpr float kMaxClimb = 0.5f;   // steepest climb or dive the pilot asks for (radians)
constexpr float kTurnGain = 3.0f;   // stick per radian of heading error
constexpr float kClimbGain = 8.0f;  // stick per radian of flight-path error

bool Finite(Vector3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3 AimPoint(const EnemyBase& enemy) {
  return enemy.mLockonPos ? enemy.mLockonPos->Position() : enemy.GetTransform()->Position();
}

// Where the guns aim: halfway between the enemy's base and its lock-on point, the middle of a
// ground target's body (the lock-on point sits on its top).
Vector3 GunPoint(const EnemyBase& enemy) {
  return (enemy.GetTransform()->Position() + AimPoint(enemy)) * 0.5f;
}

// The ship's lock-on box in its own frame (centre, half size); a default when it has none.
void LockonBox(const Player& player, Vector3& centre, Vector3& half) {
  centre = {0, 0, 70};
  half = {20, 15, 65};
  if (!player.mHomingCollider) {
    return;
  }
  if (auto* box = player.mHomingCollider->GetGameObject()->GetComponent<Engine::BoxCollider>()) {
    centre = box->Center();
    half = box->Size() * 0.5f;
  }
}

Vector3 ToShipFrame(Vector3 to, Vector3 forward, Vector3 right, Vector3 up) {
  return {Vector3::Dot(to, right), Vector3::Dot(to, up), Vector3::Dot(to, forward)};
}

}  // namespace

Engine::Vector2 Autopilot::SteerToward(Vector3 position, Vector3 forward, Vector3 target,
                                       Vector3 cam_right, Vector3 cam_up) {
  // The stick turns the ship about the camera's axes: x about its up, y about its right. So
  // steer by heading and by flight-path angle (a banked ship's own frame would settle into a
  // climbing spiral when the goal is far below), with each axis's sign taken from how the
  // camera is turned: right after a reverse it still looks the old way.
  const Vector3 to = target - position;
  const float horizontal = std::sqrt(to.x * to.x + to.z * to.z);
  if (to.SqrMagnitude() < 1e-6f) {
    return {};
  }
  const float yaw_error =
      std::remainder(std::atan2(to.x, to.z) - std::atan2(forward.x, forward.z), 2.0f * kPi);
  const float climb = std::asin(std::clamp(forward.y, -1.0f, 1.0f));
  const float goal_climb = std::clamp(std::atan2(to.y, horizontal), -kMaxClimb, kMaxClimb);
  const Vector3 level_right = Vector3::Cross(Vector3::Up(), Vector3{forward.x, 0, forward.z});
  const float pitch_sign = Vector3::Dot(cam_right, level_right) < 0 ? -1.0f : 1.0f;
  const float turn_sign = cam_up.y < 0 ? -1.0f : 1.0f;
  return {turn_sign * std::clamp(yaw_error * kTurnGain, -1.0f, 1.0f),
          pitch_sign * std::clamp((goal_climb - climb) * kClimbGain, -1.0f, 1.0f)};
}

int Autopilot::RollToward(Vector3 to, Vector3 forward, Vector3 right, Vector3 up, Vector3 centre,
                          Vector3 half) {
  // The sweep turns the box up to 30 degrees toward the roll side.
  const Vector3 local = ToShipFrame(to, forward, right, up);
  const int first = local.x >= 0 ? 1 : -1;
  for (int sign : {first, -first}) {
    for (float sweep = 0; sweep <= 30.0f; sweep += 5.0f) {
      const float a = -sweep * static_cast<float>(sign) * kPi / 180.0f;
      const Vector3 r{local.x * std::cos(a) + local.z * std::sin(a), local.y,
                      -local.x * std::sin(a) + local.z * std::cos(a)};
      const Vector3 d = r - centre;
      if (std::abs(d.x) <= half.x && std::abs(d.y) <= half.y && std::abs(d.z) <= half.z) {
        return sign;
      }
    }
  }
  return 0;
}

int Autopilot::mFlying = 0;

void Autopilot::Awake() {
  ++mFlying;
}

void Autopilot::Start() {
  Engine::InputEvents::InjectPadAdded(kPadId, kPadName);
}

void Autopilot::OnDestroy() {
  --mFlying;
  Engine::InputEvents::InjectPadRemoved(kPadId);
}

Vector3 Autopilot::Goal(const Player& player) {
  const Engine::Transform* t = player.GetTransform();
  const Vector3 p = t->Position();
  Stage::Tube* tube = Stage::Tube::Current();
  if (tube && tube->IsIn()) {
    return TunnelGoal(p);
  }
  if (tube && (tube->IsPreopen() || tube->IsOpened())) {
    return Clear(player, GateGoal(p), kAttackClearance);
  }
  EnemyManager* enemies = EnemyManager::Current();
  if (mTarget && (mTarget->IsDead() || Engine::Time::time() > mAttackUntil)) {
    mTarget = nullptr;
  }
  if (!mTarget && enemies) {
    if (EnemyBase* nearest = enemies->GetNearestTarget(p)) {
      mTarget = nearest;
      mExtending = false;
      mAttackUntil = Engine::Time::time() + kGiveUpSec;
    }
  }
  if (!mTarget) {
    return Clear(player, HoldGoal(p), kCruiseClearance);
  }
  // Attack runs: dive at the target, pull up over it, extend, turn back from afar.
  Vector3 aim = AimPoint(*mTarget);
  const float distance = (aim - p).Magnitude();
  if (distance < kPullUpRange) {
    mExtending = true;
  } else if (distance > kExtendRange) {
    mExtending = false;
  }
  if (mExtending) {
    Vector3 level = t->Forward();
    level.y = 0;
    level = level.SqrMagnitude() > 1e-4f ? level.Normalized() : Vector3::Forward();
    Vector3 away = p + level * 200.0f;
    away.y = aim.y + kPullUpHeight;
    return Clear(player, away, kCruiseClearance);
  }
  // A level run at the height of the target's centre, so the guns rake it.
  aim.y = GunPoint(*mTarget).y + kOverpass;
  return Clear(player, aim, distance < kAttackRange ? kAttackClearance : kCruiseClearance);
}

Vector3 Autopilot::GateGoal(Vector3 p) const {
  Stage::Tube* tube = Stage::Tube::Current();
  App::U3D::Spline* spline = tube->Spline();
  if (!spline) {
    return tube->CapRoot() ? tube->CapRoot()->Position() : p;
  }
  const Vector3 mouth = spline->Evaluate(0);
  const Vector3 dir = spline->Tangent(0).Normalized();
  const Vector3 rel = p - mouth;
  const float along = Vector3::Dot(rel, dir);  // negative in front of the gate
  const float lateral = (rel - dir * along).Magnitude();
  const bool in_corridor = along < 0 && along > -kGateRunUp * 1.5f && lateral < 20 - 0.3f * along;
  return in_corridor ? mouth + dir * 40.0f : mouth - dir * kGateRunUp;
}

Vector3 Autopilot::TunnelGoal(Vector3 p) const {
  Stage::Tube* tube = Stage::Tube::Current();
  App::U3D::Spline* spline = tube->Spline();
  if (!spline) {
    return p;
  }
  Vector3 point;
  Vector3 tangent;
  float t = 0;
  spline->GetNearestPoint(p, point, tangent, &t);
  const float length = std::max(spline->Length(), 1.0f);
  const float ahead = std::min(t + kTunnelLookAhead / length, 1.0f);
  Vector3 goal = spline->Evaluate(ahead);
  if (ahead >= 1.0f) {
    goal += spline->Tangent(1).Normalized() * kTunnelLookAhead;
  }
  return goal;
}

Vector3 Autopilot::HoldGoal(Vector3 p) const {
  Stage::Tube* tube = Stage::Tube::Current();
  if (!tube || !tube->CapRoot()) {
    return p + Vector3{0, 0, 200};
  }
  // Circle in front of the closed gate, aiming a little ahead on the circle.
  const Vector3 gate = tube->CapRoot()->Position();
  const Vector3 centre = gate + Vector3{0, 0, -kHoldDistance};
  const Vector3 from = p - centre;
  const float distance = std::sqrt(from.x * from.x + from.z * from.z);
  Vector3 goal = centre;
  if (distance <= kHoldRadius * 1.5f) {
    const float angle = std::atan2(from.x, from.z) + 0.7f;
    goal = centre + Vector3{std::sin(angle), 0, std::cos(angle)} * kHoldRadius;
  }
  goal.y = gate.y;
  return goal;
}

Vector3 Autopilot::Clear(const Player& player, Vector3 goal, float clearance) const {
  Manager* manager = Manager::Instance();
  if (!manager || !manager->StageMng) {
    return goal;
  }
  const Engine::Transform* t = player.GetTransform();
  const Vector3 p = t->Position();
  const Vector3 ahead = p + t->Forward() * 80.0f;
  const float ground = std::max(manager->StageMng->GetGroundHeight(ahead, -1e6f),
                                manager->StageMng->GetGroundHeight(p, -1e6f));
  goal.y = std::max(goal.y, ground + clearance);
  return goal;
}

void Autopilot::Manoeuvre(Player& player) {
  const Engine::Transform* t = player.GetTransform();
  const Vector3 p = t->Position();
  // Turn a target far behind round at once.
  if (mTarget && !mExtending && player.CanStartReverse()) {
    const Vector3 to = AimPoint(*mTarget) - p;
    if (Vector3::Dot(to.Normalized(), t->Forward()) < -0.5f && to.Magnitude() > kReverseRange) {
      Press(Engine::GamepadButton::South);
      return;
    }
  }
  if (!player.CanStartRolling()) {
    return;
  }
  // Missiles go to targets and the core; other enemies get them only from a full stock.
  const BulletIcon* stock = Ships::HudBulletIcon();
  if (stock && stock->BulletNum() <= 0) {
    return;
  }
  const bool full = !stock || stock->BulletNum() >= stock->mBulletMax.Value();
  Vector3 centre;
  Vector3 half;
  LockonBox(player, centre, half);
  const float reach = centre.z + half.z;
  GetGameObject()->GetWorld()->FindObjectsOfType(mEnemies);
  for (EnemyBase* enemy : mEnemies) {
    if (enemy->IsDead() || !enemy->mLockonPos || enemy->AllyTypeValue().IsEtc() ||
        (!enemy->IsTarget() && !full)) {
      continue;
    }
    const Vector3 to = AimPoint(*enemy) - p;
    if (to.SqrMagnitude() > reach * reach) {
      continue;
    }
    if (const int sign = RollToward(to, t->Forward(), t->Right(), t->Up(), centre, half)) {
      Press(sign > 0 ? Engine::GamepadButton::East : Engine::GamepadButton::West);
      return;
    }
  }
}

void Autopilot::Press(Engine::GamepadButton button) {
  Engine::InputEvents::InjectPadButton(kPadId, button, true);
  mHeld = button;
  mHolding = true;
}

void Autopilot::SetStick(Engine::Vector2 stick) {
  if ((stick - mStick).SqrMagnitude() < 1e-4f) {
    return;
  }
  mStick = stick;
  Engine::InputEvents::InjectStick(kPadId, false, stick);
}

void Autopilot::Update() {
  if (mHolding) {
    Engine::InputEvents::InjectPadButton(kPadId, mHeld, false);
    mHolding = false;
  }
  Manager* manager = Manager::Instance();
  Player* player = manager ? manager->Player() : nullptr;
  if (!player || !manager->IsInGame() || !Finite(player->GetTransform()->Position())) {
    SetStick({});
    return;
  }
  const Engine::Transform* t = player->GetTransform();
  const Vector3 p = t->Position();
  Stage::Tube* tube = Stage::Tube::Current();
  if (tube && tube->IsCore()) {
    // The nose turns to the core by itself with the stick centred; a slow sideways weave
    // keeps the satellites' aim off.
    SetStick({kCoreWeave * std::sin(Engine::Time::time() * kCoreFreq), 0});
  } else {
    const Vector3 goal = Goal(*player);
    Vector3 cam_right = t->Right();
    Vector3 cam_up = Vector3::Up();
    if (const Engine::Transform* c = Ships::CameraView()) {
      cam_right = c->Right();
      cam_up = c->Up();
    }
    SetStick(SteerToward(p, t->Forward(), goal, cam_right, cam_up));
  }
  Manoeuvre(*player);
}

}  // namespace Game
