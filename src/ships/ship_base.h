#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/quaternion.h"
#include "engine/math/ray.h"
#include "engine/math/vector3.h"

namespace Engine {
class Collider;
class Rigidbody;
class Transform;
struct Collision;
}  // namespace Engine

namespace App::U3D {
class DamageFlash;
class OnVisible;
}  // namespace App::U3D

namespace Game {

class BulletBase;
class BulletIcon;
class Shooter;
class ShooterHoming;
class EnemyBase;

// Every combatant: hit points, the damage rule, death, its guns and its side.
class Base : public Engine::Behaviour {
 public:
  // The side a combatant fights on; fixed from its physics layer when it is created.
  class AllyType {
   public:
    enum class Type : int { Etc = 0, Player = 1, Ally = 2, Enemy = 3 };

    Type mType = Type::Etc;
    bool IsCore = false;  // set by the core enemy; changes the damage rule

    void Set(Type type) { mType = type; }
    bool IsPlayer() const { return mType == Type::Player; }
    bool IsAlly() const { return mType == Type::Ally; }
    bool IsAllys() const { return IsPlayer() || IsAlly(); }
    bool IsEnemy() const { return mType == Type::Enemy; }
    bool IsEtc() const { return mType == Type::Etc; }
  };

  static constexpr const char* kDefaultExplosion = "efx_explosion_dead";
  static constexpr const char* kHitSpark = "efx_hit_spark";
  static constexpr const char* kDamageRateKey = "damage_rate";
  static constexpr float kFlashAllys = 1.0f;  // invulnerability after a hit, seconds
  static constexpr float kFlashOther = 0.1f;

  // Writes shield_lv into mHpMax and fills mHp; sets up every gun at vulcan_lv.
  virtual void Setup(int vulcan_lv, int shield_lv);
  void Shot();
  // Installs `handler` as the shot callback of every gun in mShooters.
  void SetOnShot(const std::function<void(BulletBase*)>& handler);

  // True when this call killed the object. A forced kill ignores the flash, the core rules
  // and the no-death switch.
  bool Damage(float dam, Base* shot_from, bool is_force_dead);
  void SetDamageMaterial(float t);

  Engine::Rigidbody* Rigidbody() const { return mRigidbody.Get(); }
  bool IsDead() const { return mHp <= 0.0f; }
  float Hp() const { return mHp; }
  bool IsVisible() const;
  const AllyType& AllyTypeValue() const { return mAllyType; }
  AllyType& AllyTypeValue() { return mAllyType; }
  // Whether the two stand on opposite sides (user's side against enemies).
  static bool IsOpposite(const Base& a, const Base& b);

  Engine::Ref<Engine::Rigidbody> mRigidbody;
  Engine::Ref<App::U3D::OnVisible> mOnVisible;
  Engine::Ref<App::U3D::DamageFlash> mDamageMaterial;
  std::string mExplosion;  // death-effect key; empty = kDefaultExplosion
  float mExplosionScale = 1.0f;
  float mShakeScale = 1.0f;
  Param mHpMax;
  std::vector<Engine::Ref<Shooter>> mShooters;  // automatic guns
  int mScore = 0;

 protected:
  void Awake() override;
  void OnCollisionEnter(const Engine::Collision& collision) override;

  virtual void OnDamage(Base* shot_from, float dam);
  virtual Engine::Task<> OnDead(Base* shot_from);
  // Runs once on creation: the side from the physics layer.
  virtual void OnCreate();

  bool IsFlashing() const;
  // Strength mShakeScale on the HUD; nothing without an in-game view.
  void ShakeHud() const;
  Engine::Task<> Dead(Engine::Ref<Base> shot_from);

  float mHp = 0.0f;
  AllyType mAllyType;
};

// The ship shared by the user's ship and the ally ghosts: roll, reverse and pitch loop.
class PlayerBase : public Base {
 public:
  static constexpr float kRollStep = 1.0f / 30.0f;  // 0.033333335 in single precision
  static constexpr float kRollSweepDeg = 30.0f;
  // Share of the way to an enemy that terrain must not block for a lock-on.
  static constexpr float kLockonSightRate = 0.8f;

  using Base::Setup;
  void Setup(int vulcan_lv, int homing_lv, int shield_lv);

  bool CanStartRolling() const { return RollSign() == 0; }
  virtual void StartRolling(int sign);
  void Rolling();
  bool CanStartReverse() const;
  virtual void StartReverse();
  void Reversing();
  bool CanStartPitching() const;
  virtual void StartPitching();
  void Pitching();

  bool IsRolling() const { return mRollSign != 0; }
  bool IsRollMove() const { return mRollRate > 0.0f; }
  bool IsReverse() const { return mReverseRate > 0.0f; }
  bool IsPitching() const { return mPitchRate > 0.0f; }
  Engine::Vector3 PitchingBackVec() const { return mPitchBackward; }
  int RollSign() const { return mRollSign; }
  const std::string& UniqId() const { return mUniqId; }
  void SetUniqId(std::string id) { mUniqId = std::move(id); }
  float RollRate() const { return mRollRate; }
  // Missiles left: the HUD row's for the user's ship, else (allies, or no HUD) the ship's own.
  int HomingStock() const;
  float ReverseRate() const { return mReverseRate; }
  float PitchRate() const { return mPitchRate; }

  Engine::Ref<Engine::Transform> mRollingRoot;
  Engine::Ref<ShooterHoming> mHomingShooter;
  Engine::Ref<Engine::Transform> mHomingCollider;
  float mPitchRadius = 100.0f;
  float mPitchBack = 200.0f;
  std::vector<Engine::Ref<EnemyBase>> mLockedEnemies;
  int mAllyBulletNum = 0;
  int mAllyBulletMax = 0;
  float mAllyBulletChargeTime = 0.0f;
  float mAllyBulletChargeNextTime = 0.0f;
  Engine::Ray mHomingRay;
  // An ally ghost's entry in the game manager's ally list (its id); empty for the user's ship.
  std::string mAllyDataId;

 protected:
  // The HUD's homing stock row, or null.
  static BulletIcon* HudBulletIcon();
  // Recharges the ship's own homing stock (allies; the user's ship without a HUD).
  void Update() override;
  // The lock-on: an enemy touched by the lock-on volume, in sight and not yet locked in this
  // roll, gets one homing missile while the stock lasts.
  void OnTriggerEnter(Engine::Collider* other) override;
  bool IsLocked(const EnemyBase& enemy) const;

  // True while the current course's tube is in IntoTube or IntoCore.
  static bool IsTubeLocked();
  void SetHomingColliderActive(bool active);

  float mRollRate = 0.0f;
  float mReverseRate = 0.0f;
  Engine::Quaternion mReverseRotationStart;
  Engine::Quaternion mReverseRotationGoal;
  float mPitchRate = 0.0f;
  Engine::Vector3 mPitchBackward;
  int mRollSign = 0;
  std::string mUniqId;
};

}  // namespace Game
