/*
 * Runs the manoeuvres and the homing stock common to the ships. Roll, reverse and pitch loop share
 * one pattern: a Start method sets a rate to 1 and saves what the move needs, then the caller
 * steps the matching method while the rate runs down. The rate also gives the progress within the
 * move. Starting a roll empties the lock list and switches the lock-on volume on; trigger contacts
 * then turn into missiles until Rolling switches the volume off again.
 */
#include "ships/ship_base.h"

#include <cmath>

#include "core/layers.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "ships/ship_services.h"
#include "weapons/bullet.h"
#include "weapons/bullet_icon.h"
#include "weapons/combatant.h"
#include "weapons/shooter.h"
#include "weapons/weapon_services.h"

namespace Game {

// ---- PlayerBase -------------------------------------------------------------------------------

void PlayerBase::Setup(int vulcan_lv, int homing_lv, int shield_lv) {
  Base::Setup(vulcan_lv, shield_lv);
  if (mHomingShooter) {
    mHomingShooter->Setup(homing_lv);
  }
  mHomingRay = Engine::Ray();
  mHomingRay.direction = Engine::Vector3::Zero();
  SetHomingColliderActive(false);

  // The stock's size and recharge come from the HUD row, or from the same tables without one.
  if (BulletIcon* icon = HudBulletIcon()) {
    // An ally reads its limits from the row but must not set it up, since the row holds the user's
    // stock.
    if (mAllyType.IsPlayer()) {
      icon->Setup(homing_lv);
    }
    mAllyBulletMax = icon->GetBulletMaxByLevel(homing_lv);
    mAllyBulletChargeTime = icon->GetChargeTimeByLevel(homing_lv);
  } else {
    Param bullet_max;
    Param charge_time;
    BulletIcon::LoadTables(bullet_max, charge_time);
    // Fractions are cut off: a table value of 4.8 gives 4 missiles.
    mAllyBulletMax = static_cast<int>(std::trunc(bullet_max.GetValue(homing_lv)));
    mAllyBulletChargeTime = charge_time.GetValue(homing_lv);
  }
  mAllyBulletNum = mAllyBulletMax;
}

int PlayerBase::HomingStock() const {
  const BulletIcon* icon = mAllyType.IsPlayer() ? HudBulletIcon() : nullptr;
  return icon ? icon->BulletNum() : mAllyBulletNum;
}

BulletIcon* PlayerBase::HudBulletIcon() {
  return Ships::HudBulletIcon();
}

void PlayerBase::OnTriggerEnter(Engine::Collider* other) {
  // Trigger contacts of the body arrive here too; only the lock-on volume's count, and it is
  // active only during the moving half of a roll.
  if (!other || !mHomingCollider || !mHomingCollider->GetGameObject()->ActiveInHierarchy()) {
    return;
  }
  // A beam hangs under its owner; it is not the owner.
  Engine::GameObject* other_go = other->GetGameObject();
  Base* enemy = other_go->GetComponentInParent<BulletBase>()
                    ? nullptr
                    : other_go->GetComponentInParent<Base>();
  Engine::Transform* aim = enemy ? enemy->LockonPoint() : nullptr;
  // A non-null aim implies a non-null enemy, so that test must come before the dereference.
  if (!aim || IsLocked(*enemy) || HomingStock() <= 0) {
    return;
  }

  // Line of sight over 0.8 of the way: terrain right in front of the enemy does not hide it.
  const Engine::Vector3 from = GetTransform()->Position();
  const Engine::Vector3 to_enemy = enemy->GetTransform()->Position() - from;
  mHomingRay = Engine::Ray(from, to_enemy);
  if (Engine::Physics::Raycast(mHomingRay, to_enemy.Magnitude() * kLockonSightRate,
                               1u << Layer::kStage, Engine::QueryTriggerInteraction::Ignore)) {
    return;
  }

  // Recorded after the sight test, so an enemy hidden now can still be locked on a later contact
  // in this roll.
  mLockedEnemies.emplace_back(enemy);
  if (mHomingShooter) {
    mHomingShooter->OnShot(aim);
  }
  // Spent even when the launcher refused to fire.
  BulletIcon* icon = mAllyType.IsPlayer() ? HudBulletIcon() : nullptr;
  if (icon) {
    icon->Shoot();
  } else {
    --mAllyBulletNum;
  }
}

bool PlayerBase::IsLocked(const Base& enemy) const {
  for (const auto& locked : mLockedEnemies) {
    if (locked.Get() == &enemy) {
      return true;
    }
  }
  return false;
}

void PlayerBase::Update() {
  // The HUD row recharges the user's stock; without one the ship keeps its own like an ally.
  const bool own_stock = mAllyType.IsAlly() || (mAllyType.IsPlayer() && !HudBulletIcon());
  const float now = Engine::Time::time();
  // The next time is not moved while the stock is full, so a shot after a long full spell may be
  // refilled on the next update.
  if (own_stock && mAllyBulletNum < mAllyBulletMax && now > mAllyBulletChargeNextTime) {
    mAllyBulletChargeNextTime = now + mAllyBulletChargeTime;
    ++mAllyBulletNum;
  }
}

void PlayerBase::StartRolling(int sign) {
  mRollSign = sign;
  mRollRate = 1.0f;
  mLockedEnemies.clear();
  SetHomingColliderActive(true);
}

void PlayerBase::Rolling() {
  // Falls per call, not per second: about 30 calls from 1 to 0 turn the ship, and about 30 more
  // down to -1 hold off the next roll.
  mRollRate -= kRollStep;
  if (mRollRate > 0.0f) {
    // At rate 0.75 and sign 1 the body stands at 270 degrees and the volume has swung 7.5 of its
    // 30.
    const float sign = static_cast<float>(mRollSign);
    if (mRollingRoot) {
      mRollingRoot->SetLocalEulerAngles({0.0f, 0.0f, mRollRate * sign * 360.0f});
    }
    if (mHomingCollider) {
      mHomingCollider->SetLocalEulerAngles({0.0f, (1.0f - mRollRate) * sign * kRollSweepDeg, 0.0f});
    }
    return;
  }
  if (mRollingRoot) {
    mRollingRoot->SetLocalRotation(Engine::Quaternion::Identity());
  }
  SetHomingColliderActive(false);
  if (mRollRate <= -1.0f) {
    mRollSign = 0;
  }
}

bool PlayerBase::CanStartReverse() const {
  return mReverseRate <= 0.0f && !IsTubeLocked();
}

void PlayerBase::StartReverse() {
  mReverseRate = 1.0f;
  mReverseRotationStart = GetTransform()->Rotation();
  mReverseRotationGoal =
      Engine::Quaternion::AngleAxis(180.0f, Engine::Vector3::Up()) * mReverseRotationStart;
}

void PlayerBase::Reversing() {
  // The goal comes first because the rate runs down: 1 gives the start rotation, 0 the goal, half
  // a second later.
  GetTransform()->SetRotation(
      Engine::Quaternion::Lerp(mReverseRotationGoal, mReverseRotationStart, mReverseRate));
  mReverseRate -= 2.0f * Engine::Time::deltaTime();
}

bool PlayerBase::CanStartPitching() const {
  return mPitchRate <= 0.0f && !IsTubeLocked();
}

void PlayerBase::StartPitching() {
  mPitchRate = 1.0f;
  const Engine::Vector3 f = GetTransform()->Forward();
  // Fixed in world space for the whole loop: heading +z with the default 200 gives (0, 10, -200).
  mPitchBackward = {-f.x * mPitchBack, 10.0f - f.y * mPitchBack, -f.z * mPitchBack};
}

void PlayerBase::Pitching() {
  Engine::Transform* t = GetTransform();
  Engine::Rigidbody* body = Rigidbody();
  const float dt = Engine::Time::deltaTime();
  if (body) {
    // Follows the nose: with the defaults it cancels the backward push at the start, and half a
    // loop later both point the same way.
    body->AddForce(t->Forward() * (2.0f * mPitchRadius), Engine::ForceMode::VelocityChange);
  }
  // 720 degrees a second over the half second the rate lasts makes one full loop.
  t->Rotate({-720.0f * dt, 0.0f, 0.0f}, Engine::Space::Self);
  if (body) {
    body->AddForce(mPitchBackward, Engine::ForceMode::VelocityChange);
  }
  mPitchRate -= 2.0f * dt;
}

bool PlayerBase::IsTubeLocked() {
  return Ships::IsTubeIn() || Weapons::IsTubeCore();
}

void PlayerBase::SetHomingColliderActive(bool active) {
  if (mHomingCollider) {
    mHomingCollider->GetGameObject()->SetActive(active);
  }
}

}  // namespace Game
