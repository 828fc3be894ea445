#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/vector3.h"
#include "mission/param.h"
#include "resources/pool.h"

namespace Engine {
class GameObject;
class LineRenderer;
class TrailRenderer;
class Transform;
struct Collision;
}  // namespace Engine
namespace App::U3D {
class OnVisible;
}

namespace Game {

class Base;
class WorldInfo;

// A pooled projectile. Whom it hits is decided by its owner's side (mShotFrom).
class BulletBase : public Engine::Behaviour {
 public:
  enum class HitType : int { Stage = 0, Player = 1, Enemy = 2 };

  Param mAtk;    // damage per hit
  Param mSpeed;  // units per second (an acceleration or growth rate for some kinds)
  Param mRange;  // removed beyond this distance from the start; <= 0 unlimited
  Engine::Ref<Base> mShotFrom;
  Engine::Vector3 mStartPos;

  void SetupPool(std::shared_ptr<App::Pool::GameObjectPool> pool);
  // Placement from `t`, owner, and `level` written into mAtk, mSpeed and mRange.
  virtual void Setup(Engine::Transform* t, Base* shot_from, int level);
  // Back to the pool; a second call does nothing.
  virtual void ReleasePool();
  // The hit effect for `type` at `hit_pos`.
  static void OnHit(HitType type, Engine::Vector3 hit_pos, float scale, Engine::Vector3 normal);

 protected:
  void OnCollisionEnter(const Engine::Collision& collision) override;
  // Applies the range rule; true when the bullet was released.
  bool CheckRange();

  App::Pool::PoolInstance mPool;
};

// Flies straight along its local +z.
class BulletVulcan : public BulletBase {
 protected:
  void Update() override;
};

// A beam fixed to its owner that grows along its axis up to mRange.
class BulletLaser : public BulletBase {
 public:
  float mTime = 10.0f;  // lifetime in seconds; <= 0 unlimited
  void Setup(Engine::Transform* t, Base* shot_from, int level) override;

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

  using BulletBase::Setup;
  void Setup(Engine::Transform* target);
  void ReleasePool() override;

 protected:
  void Update() override;

  Engine::Ref<Engine::Transform> mTarget;
  Engine::Vector3 mTargetPos;
  float mRad = 0;
  float mRadius = 0;
  float mTimer = 0;
  float mRate = 0;
  float mDistance = 0;
  Engine::Ref<WorldInfo> mWorldInfo;
  bool mIsReleased = false;
};

// The enemies' homing bullet: accelerates and turns toward the nearest ship of the user's side.
class BulletHomingEnemy : public BulletBase {
 public:
  Param mTorque;  // degrees per second
  Engine::Ref<Engine::TrailRenderer> mTrail;
  Engine::Ref<App::U3D::OnVisible> mOnVisible;

  void Setup(Engine::Transform* t, Base* shot_from, int level) override;

 protected:
  void OnCollisionEnter(const Engine::Collision& collision) override;
  void Update() override;

  Engine::Ref<Base> mTarget;
  bool mIsTargetPlayer = false;
  float mCurrentSpeed = 0;
};

}  // namespace Game
