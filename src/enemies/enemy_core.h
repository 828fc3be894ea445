#pragma once

#include "core/mode.h"
#include "enemies/enemy_base.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class Transform;
}  // namespace Engine

// The core in the tube's chamber and its satellites.
namespace Game {

class PlayerBase;
class Shooter;

// The core in the tube's chamber: floats on a Lissajous path, aims its gun at the player and
// sinks in flames when destroyed.
class EnemyCore : public EnemyBase {
 public:
  static constexpr float kSinkSec = 2.0f;
  static constexpr float kSinkSpeed = 10.0f;  // units per second

  float amplitude = 1.0f;
  Engine::Vector2 frequency{1, 1};  // radians per second on x and y
  Engine::Ref<Engine::Transform> mVulcan;
  Engine::Vector3 mCenterPos;

 protected:
  void OnActivate() override;
  void Update() override;
  void OnDestroy() override;  // the tube forgets its core
  Engine::Task<> OnDead(Base* shot_from) override;
};

// A satellite of the core: orbits it, then cycles laser, vulcan and homing attacks.
class EnemyBit : public EnemyBase {
 public:
  enum Phase : int { kOrbit = 0, kVulcan = 1, kLaser = 2, kHoming = 3 };
  static constexpr float kAttackSec = 10.0f;
  static constexpr float kRoam = 120.0f;  // attack points within this cube around the core

  int mIndex = 0;
  Engine::Ref<EnemyBase> mCore;
  float mDistanceFromCore = 30.0f;
  Engine::Ref<Shooter> mShooterVulcan;
  Engine::Ref<Shooter> mShooterLaser;
  Engine::Ref<Shooter> mShooterHoming;
  Engine::Ref<PlayerBase> mTarget;
  Engine::Vector3 mPos;
  App::Mode mMode;
  float mTimer = 0;
  float mLaserTimer = 0;

  int ModeValue() const { return mMode.Value(); }

 protected:
  void OnActivate() override;
  void Update() override;

 private:
  void RegisterModes();
  Engine::Vector3 OrbitPoint(float timer) const;
  void Orbit();
  void Laser();
  void Attack();
  void SetGunActive(const Engine::Ref<Shooter>& gun, bool on);
};

}  // namespace Game
