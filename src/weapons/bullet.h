#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/vector3.h"
#include "resources/pool.h"
#include "weapons/weapon_services.h"

namespace Engine {
class GameObject;
class LineRenderer;
class TrailRenderer;
class Transform;
}  // namespace Engine
namespace App::U3D {
class OnVisible;
}

namespace Game {

class Base;
class HullGrid;

// A bullet as the hit rule sees it.
struct HitShot {
  int layer = 0;        // its bullet layer: the collision matrix tells what it meets
  int side = 0;         // Base::AllyType::Type of its owner at the shot
  float radius = 0.5f;  // of the sphere it sweeps
  float atk = 0.0f;     // damage per hit
  Base* shotFrom = nullptr;
};

// Whether a bullet of an owner on `side` damages `victim` (user's side against enemies).
bool IsAgainst(int side, const Base& victim);

// The hit rule along the path from `from` to `to` (a sphere of the shot's radius): the first of
// the other side it meets takes the damage, else the course stops it with a spark; a bullet of
// the user's side also shoots down the enemies' homing bullets it crosses, and flies on. True
// when the bullet is spent (its owner then ends its flight). `ahead`: how far the flight goes on
// straight beyond `to` (the course is then cast that much further and not again until the
// bullet gets there); `course_clear` carries that distance from one step to the next. With
// `hulls` (taken at this moment) the combatants are cast only where the path comes near one.
bool SweepPath(const HitShot& shot, Engine::Vector3 from, Engine::Vector3 to, float ahead,
               float& course_clear, const HullGrid* hulls = nullptr);

// A pooled bullet object (beams and missiles; straight bullets are Projectiles). Whom it hits is
// decided by its owner's side (mShotFrom).
class BulletBase : public Engine::Behaviour {
 public:
  using HitType = Weapons::HitType;

  Param mAtk;    // damage per hit
  Param mSpeed;  // units per second (an acceleration or growth rate for some kinds)
  Param mRange;  // removed beyond this distance from the start; <= 0 unlimited
  Engine::Ref<Base> mShotFrom;
  Engine::Vector3 mStartPos;
  // How far from its path the bullet touches (the radius of the sphere it sweeps).
  float mHitRadius = 0.5f;

  // An instance of `prefab_name` under `root`: from its pool when the application's pools
  // exist, else a one-off object that ReleasePool destroys. Null when the template is missing
  // or carries no bullet.
  static BulletBase* Take(const std::string& prefab_name, Engine::Transform* root);
  void SetupPool(std::shared_ptr<App::Pool::GameObjectPool> pool);
  // Tables for the next Setup; a null one restores the template's own.
  void SetParams(const Param* atk, const Param* speed, const Param* range);
  // Placement from `t`, owner, and `level` written into mAtk, mSpeed and mRange.
  virtual void Setup(Engine::Transform* t, Base* shot_from, int level);
  // Back to the pool; a second call does nothing.
  virtual void ReleasePool();
  // The hit effect for `type` at `hit_pos`.
  static void OnHit(HitType type, Engine::Vector3 hit_pos, float scale, Engine::Vector3 normal);

  // Between Setup and ReleasePool.
  bool IsFlying() const { return mIsFlying; }
  // Whether it damages `victim` (user's side against enemies).
  bool IsAgainst(const Base& victim) const;

 protected:
  // SweepPath for this bullet; releases it when spent.
  bool Sweep(Engine::Vector3 from, Engine::Vector3 to, float ahead = 0.0f);
  // Applies the range rule; true when the bullet was released.
  bool CheckRange();

  App::Pool::PoolInstance mPool;
  bool mIsOneOff = false;  // not pooled: destroyed on release
  bool mIsFlying = false;
  int mShotSide = 0;       // Base::AllyType::Type of the owner at the shot
  float mCourseClear = 0;  // how far ahead of it the course is known to leave its path free

 protected:
  struct Defaults {
    Param atk;
    Param speed;
    Param range;
  };
  std::unique_ptr<Defaults> mDefaults;  // the template's tables, kept at the first SetParams
};

// A beam fixed to its owner that grows along its axis up to mRange.
class BulletLaser : public BulletBase {
 public:
  float mTime = 10.0f;  // lifetime in seconds; <= 0 unlimited
  void Setup(Engine::Transform* t, Base* shot_from, int level) override;
  // Leaves the owner for the map root, then back to the pool.
  void ReleasePool() override;
  float Length() const { return mScale.z; }

 protected:
  void Update() override;

  Engine::Vector3 mScale{1, 1, 1};
  float mTimer = 0;
};

// The ships' homing missile: an arc to the locked target's last known position.
class BulletHoming : public BulletBase {
 public:
  Engine::Ref<Engine::GameObject> mModelActive;
  Engine::Ref<Engine::TrailRenderer> mTrail;

  static constexpr int kReleaseDelayMs = 3000;  // the trail fades meanwhile
  // The missile stops short of where its target is (its last step before the arrival), so its
  // path reaches this many seconds of flight ahead of it.
  static constexpr float kReachAhead = 0.04f;

  void Setup(Engine::Transform* t, Base* shot_from, int level) override;
  // After the base set-up: aims at `target` (null: straight ahead).
  void Setup(Engine::Transform* target);
  // Hides the missile and returns it to the pool after kReleaseDelayMs; once per flight.
  void ReleasePool() override;
  float Rate() const { return mRate; }
  Engine::Vector3 TargetPos() const { return mTargetPos; }
  bool IsReleased() const { return mIsReleased; }
  // The lock-on marker over the target (the user's missiles on a HUD), or null.
  Engine::Behaviour* Marker() const { return mMarker.Get(); }

 protected:
  void Update() override;
  Engine::Task<> ReturnLater();

  Engine::Ref<Engine::Transform> mTarget;
  Engine::Vector3 mTargetPos;
  float mRad = 0;
  float mRadius = 0;
  float mTimer = 0;
  float mRate = 0;
  float mDistance = 0;
  Engine::Ref<Engine::Behaviour> mMarker;
  bool mIsReleased = false;
  bool mIsReturning = false;  // ReleasePool ran in this flight
};

// The enemies' homing bullet: accelerates and turns toward the nearest ship of the user's side.
class BulletHomingEnemy : public BulletBase {
 public:
  Param mTorque;    // degrees per second
  float mTail = 0;  // its body's length behind the head, where other bullets still hit it
  Engine::Ref<Engine::TrailRenderer> mTrail;
  Engine::Ref<App::U3D::OnVisible> mOnVisible;

  void Setup(Engine::Transform* t, Base* shot_from, int level) override;
  // Chases `target` instead of the ship Setup chose.
  void SetTarget(Base* target);
  Base* Target() const { return mTarget.Get(); }
  bool IsTargetPlayer() const { return mIsTargetPlayer; }
  void ReleasePool() override;
  // The flying ones, in the order they were shot.
  static const std::vector<Engine::Ref<BulletHomingEnemy>>& Flying();

 protected:
  void Update() override;
  void OnDestroy() override;
  void Unlist();

  Engine::Ref<Base> mTarget;
  bool mIsTargetPlayer = false;
  bool mWasVisible = false;  // seen on screen since the shot
  float mCurrentSpeed = 0;
};

}  // namespace Game
