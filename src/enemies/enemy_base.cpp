/*
 * Carries an enemy from its prefab to the rewards for its death. Create places the instance, and
 * the first Start activates it: setup at the mission level, entry in the current EnemyManager,
 * then the HUD marker. Later enabling and disabling only shows and hides that marker. On death,
 * OnDead notes who fired, waits for the base class's death sequence and then lets PayOut hand out
 * score, objective credit, effects and radio lines before the enemy leaves the manager.
 */
#include "enemies/enemy_base.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/util.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "enemies/enemy_manager.h"
#include "enemies/enemy_services.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "resources/loader.h"
#include "ships/player.h"
#include "ships/ship_services.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapons/weapon_services.h"

namespace Game {

namespace {

constexpr float kMarkerDistance = 500.0f;
// Compared with a quaternion dot product, which is the cosine of half the angle, so this means
// about 0.16 degrees between the rotations.
constexpr float kDotEqual = 0.999999f;
constexpr const char* kTargetFire = "efx_target_fire";

}  // namespace

EnemyBase* EnemyBase::Create(const std::string& prefab_name, Engine::Transform* root,
                             Engine::Vector3 pos, Engine::Quaternion rot,
                             std::vector<EnemyBase*>* created) {
  Engine::GameObject* go = App::Loader::Manager::Instantiate(prefab_name, root, pos);
  if (!go) {
    return nullptr;
  }
  go->SetName(prefab_name);
  go->GetTransform()->SetPositionAndRotation(pos, rot);
  if (EnemyBase* enemy = go->GetComponent<EnemyBase>()) {
    if (created) {
      created->push_back(enemy);
    }
    return enemy;
  }

  // A group: its enemies move out, keeping their world placement; the rest goes with it.
  EnemyBase* first = nullptr;
  // Works on a copy, because SetParent below changes the group's own child list.
  const std::vector<Engine::Transform*> children = go->GetTransform()->Children();
  for (Engine::Transform* child : children) {
    EnemyBase* enemy = child->GetGameObject()->GetComponent<EnemyBase>();
    if (!enemy) {
      continue;
    }
    // Must happen before the group is destroyed, or the enemy would go with it.
    child->SetParent(root, true);
    if (created) {
      created->push_back(enemy);
    }
    if (!first) {
      first = enemy;
    }
  }
  Engine::Destroy(go);
  return first;
}

bool EnemyBase::IsValid() const {
  return GetPlayer() != nullptr && !mAllyType.IsEtc() && mHp > 0.0f;
}

Game::Player* EnemyBase::GetPlayer() const {
  return Ships::UserShip();
}

// The debug command is read on each call, but OnActivate asks only once, so enemies already set up
// keep their level.
int EnemyBase::MissionLevel() {
  if (App::Command::GetBool(App::DebugUI::Manager::kCmdTestDifficulty)) {
    return App::DebugUI::Manager::kTestDifficultyLevel;
  }
  return Enemies::MissionLevel();
}

PlayerBase* EnemyBase::NearestShip(Engine::Vector3 pos) {
  return Ships::NearestShip(pos);
}

void EnemyBase::MoveForward(float scale) {
  Engine::Transform* t = GetTransform();
  // With mSpeed 20, scale 0.5 and a frame of 0.02 s, the step is 0.2 units.
  t->SetPosition(t->Position() + t->Forward() * (mSpeed * scale * Engine::Time::deltaTime()));
}

void EnemyBase::RotateTo(Engine::Vector3 tgt, float scale) {
  Engine::Transform* t = GetTransform();
  const Engine::Vector3 dir = tgt - t->Position();
  // Closer than about 0.00001 units there is no usable direction, so the rotation stays.
  if (dir.SqrMagnitude() < 1e-10f) {
    return;
  }
  const Engine::Quaternion from = t->Rotation();
  const Engine::Quaternion goal = Engine::Quaternion::LookRotation(dir);
  const float step = mTorque * scale * Engine::Time::deltaTime();
  const float angle = Engine::Quaternion::Angle(from, goal);
  // A quaternion and its negative are the same rotation, hence the absolute value.
  const float cosine = std::abs(Engine::Quaternion::Dot(from, goal));
  if (cosine > kDotEqual || angle <= step) {
    t->SetRotation(goal);
    return;
  }
  // With mTorque 90, scale 1 and a frame of 0.02 s, the step is 1.8 degrees; for a 45 degree gap
  // the fraction is 0.04. The return above keeps it below 1, so no clamping is needed.
  t->SetRotation(Engine::Quaternion::SlerpUnclamped(from, goal, step / angle));
}

void EnemyBase::OnActivate() {
  const int level = MissionLevel();
  Setup(level, level);
  // Without a current manager the enemy is still set up, just not listed.
  if (EnemyManager* manager = EnemyManager::Current()) {
    manager->AddEnemy(this);
  }
}

void EnemyBase::Start() {
  if (mIsActivated) {
    return;
  }
  mIsActivated = true;
  OnActivate();
  ShowMarker();
}

void EnemyBase::OnEnable() {
  // The first activation shows the marker from Start, once the role is final.
  if (mIsActivated) {
    ShowMarker();
  }
}

void EnemyBase::OnDisable() {
  HideMarker();
}

void EnemyBase::ShowMarker() {
  // The mMarker test prevents a second marker when one is already up, and a dead enemy that is
  // enabled again gets none.
  if (!mIconPos || mMarker || IsDead()) {
    return;
  }
  // The icon follows the role at this moment; a later change of mType does not swap it.
  mMarker =
      Weapons::ShowMarker(IsTarget() ? "TargetIcon" : "EnemyIcon", mIconPos.Get(), kMarkerDistance);
}

void EnemyBase::HideMarker() {
  Weapons::RemoveMarker(mMarker.Get());
  // Clearing the reference lets ShowMarker create a new marker on the next enable.
  mMarker.Reset();
}

bool EnemyBase::DestroyWhenUnseen() {
  const bool visible = IsVisible();
  if (visible) {
    mWasVisible = true;
    return false;
  }
  // An enemy that has not been seen yet is kept, so one created out of view can still arrive.
  if (!mWasVisible) {
    return false;
  }
  Engine::Destroy(GetGameObject());
  return true;
}

Engine::Task<> EnemyBase::OnDead(Base* shot_from) {
  Kill kill;
  if (shot_from) {
    kill.mHasAttacker = true;
    kill.mIsPlayer = shot_from->AllyTypeValue().IsPlayer();
    kill.mIsAlly = shot_from->AllyTypeValue().IsAlly();
    // Other attackers leave the id empty, which makes PayOut skip the ally's entry.
    if (const auto* ship = dynamic_cast<const PlayerBase*>(shot_from)) {
      kill.mAllyDataId = ship->mAllyDataId;
    }
  }
  // PayOut still reads this object's role, score and position, so the object has to outlive this
  // wait.
  co_await Base::OnDead(shot_from);
  PayOut(kill);
}

void EnemyBase::PayOut(const Kill& kill) {
  // 1.-2. The user's kill: score, and a defeat for an objective.
  if (kill.mIsPlayer) {
    // Each kill by the user scores, but only Target and Core count as a defeat.
    Enemies::AddScore(mScore, IsTarget() ? 1 : 0);
  }

  // 3. An ally's objective kill goes to its entry, if that is still listed.
  if (kill.mIsAlly && IsTarget() && !kill.mAllyDataId.empty()) {
    Enemies::AddAllyDefeat(kill.mAllyDataId);
  }

  // 4. A target's wreck burns; the radio comments on it.
  if (mType == Type::Target) {
    App::U3D::ReleasePoolOnParticleEnd::Spawn(kTargetFire, Weapons::MapRoot(),
                                              GetTransform()->Position(),
                                              Engine::Quaternion::Identity());
    if (kill.mIsPlayer) {
      Enemies::ShakeTarget(1.0f);
    }
    if (kill.mHasAttacker) {
      constexpr auto kLow = App::UI::RadioPriority::Low;
      if (kill.mIsPlayer) {
        Enemies::TalkAlly("destroy_target_player", kLow, 3);
      } else {
        Enemies::TalkAlly("destroy_target_ally", kLow, 4);
      }
    }
  }

  // 5. Off the lists.
  if (EnemyManager* enemies = EnemyManager::Current()) {
    // Runs for every death, even one without an attacker, and tells the manager whether the user
    // made the kill.
    enemies->RemoveEnemy(this, kill.mIsPlayer);
  }
}

}  // namespace Game
