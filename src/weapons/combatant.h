#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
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
struct FiredShot;
class Shooter;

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
  // The debug switch that keeps the user's side alive on one hit point (the mission registers it).
  static constexpr const char* kNoDead = "NoDead";
  static constexpr float kFlashAllys = 1.0f;  // invulnerability after a hit, seconds
  static constexpr float kFlashOther = 0.1f;

  // Writes shield_lv into mHpMax and fills mHp; sets up every gun at vulcan_lv.
  virtual void Setup(int vulcan_lv, int shield_lv);
  void Shot();
  // Installs `handler` as the shot callback of every gun in mShooters.
  void SetOnShot(const std::function<void(const FiredShot&)>& handler);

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
  // Where homing missiles aim at this combatant; null: it cannot be locked on.
  virtual Engine::Transform* LockonPoint() const { return nullptr; }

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

}  // namespace Game
