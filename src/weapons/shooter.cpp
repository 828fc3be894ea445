/*
 * Runs a gun's firing schedule and launches its bullets. Setup writes the level into the timings
 * and arms two clock times, mNextTime for the next shot and mTimer for the end of a burst or
 * pause. Update compares both with the current time and calls OnShot, which fires a straight
 * bullet or takes a pooled one. A gun with a parent derives its times from the parent's plus its
 * own first delay.
 */
#include "weapons/shooter.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "weapons/bullet.h"
#include "weapons/combatant.h"
#include "weapons/weapon_services.h"

namespace Game {

void Shooter::Setup(int level) {
  mLevel = level;
  mInterval.SetLevel(level);
  mShootTerm.SetLevel(level);
  mReloadTerm.SetLevel(level);
  mFirstDelay.SetLevel(level);

  const float now = Engine::Time::time();
  const Shooter* parent = mParent.Get();
  const float delay = mFirstDelay.Value();
  mNextTime = parent ? parent->mNextTime + delay : now + delay;

  mTimer = 0;
  // The burst is timed from the arming, not from the first shot: a parentless gun armed at 10 with
  // a delay of 1 and a term of 2 first fires just after 11 and pauses after 12.
  if (mShootTerm.Value() > 0) {
    mTimer = parent ? parent->mTimer + delay : now + mShootTerm.Value();
  }
  mIsReload = false;
}

FiredShot Shooter::OnShot() {
  if (!IsStageControllable()) {
    return {};
  }
  Engine::Transform* muzzle = Muzzle();
  // Squared lengths are compared, so a limit of -50 acts like 50.
  if (mLimitDistance != 0) {
    const Base* user = Weapons::UserShip();
    if (user && (user->GetTransform()->Position() - muzzle->Position()).SqrMagnitude() >
                    mLimitDistance * mLimitDistance) {
      return {};
    }
  }

  Param* atk = mBulletAtk ? &*mBulletAtk : nullptr;
  Param* speed = mBulletSpeed ? &*mBulletSpeed : nullptr;
  Param* range = mBulletRange ? &*mBulletRange : nullptr;
  FiredShot shot;
  // A name that is no kind and yields no pooled bullet leaves the shot empty, and onShot is then
  // not called.
  if (Projectiles::IsKind(mBulletPrefab)) {
    shot.projectile = Projectiles::Fire(mBulletPrefab, *muzzle, Owner(), mLevel, atk, speed, range);
  } else if (BulletBase* bullet = BulletBase::Take(mBulletPrefab, Weapons::MapRoot())) {
    bullet->SetParams(atk, speed, range);
    bullet->Setup(muzzle, Owner(), mLevel);
    shot.bullet = bullet;
  }
  if (shot && onShot) {
    onShot(shot);
  }
  return shot;
}

bool Shooter::IsStageControllable() {
  return Weapons::IsStageControllable();
}

Engine::Transform* Shooter::Muzzle() const {
  Engine::Transform* muzzle = mShotPos.Get();
  return muzzle ? muzzle : GetTransform();
}

Base* Shooter::Owner() {
  if (!mBase) {
    mBase = GetGameObject()->GetComponentInParent<Base>();
  }
  return mBase.Get();
}

void Shooter::OnEnable() {
  if (mLevel > 0) {
    Setup(mLevel);
  }
}

void Shooter::Update() {
  const Base* owner = Owner();
  if (!owner || owner->AllyTypeValue().IsEtc() || owner->IsDead() ||
      (!owner->IsVisible() && !mIsShootOutside) || mInterval.Value() <= 0 || !Weapons::UserShip()) {
    return;
  }
  const float now = Engine::Time::time();
  const Shooter* parent = mParent.Get();
  const float delay = mFirstDelay.Value();

  if (mTimer > 0) {
    if (now > mTimer) {
      mIsReload = !mIsReload;
      const float term = mIsReload ? mReloadTerm.Value() : mShootTerm.Value();
      mTimer = parent ? parent->mTimer + delay : now + term;
    }
    if (mIsReload) {
      return;
    }
  }

  if (now > mNextTime) {
    // Moved on before OnShot, so a refused shot still uses up its turn. Without a parent it counts
    // from now: a frame of 0.25 s with an interval of 0.1 fires once and makes up no missed shots.
    mNextTime = parent ? parent->mNextTime + delay : now + mInterval.Value();
    OnShot();
  }
}

BulletBase* ShooterHoming::OnShot(Engine::Transform* target) {
  // onShot has already run when the target is set below. For a straight bullet this is null, and
  // the cast of null stays null.
  BulletBase* bullet = Shooter::OnShot().bullet;
  if (auto* homing = dynamic_cast<BulletHoming*>(bullet)) {
    homing->Setup(target);
  }
  return bullet;
}

}  // namespace Game
