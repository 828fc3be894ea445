#pragma once

#include <memory>

#include "core/mode.h"
#include "enemies/enemy_base.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "mission/param.h"

namespace Engine {
class Animator;
class Material;
class Renderer;
class Transform;
}  // namespace Engine

namespace Game {

class PlayerBase;
class Shooter;

// Cruises between random points of the course; turns on the player while it sits in front of
// the player's nose.
class EnemyA : public EnemyBase {
 public:
  static constexpr float kCruiseSec = 10.0f;  // a new cruise point this often

  Param mTurnDot;                // cosine of the player's forward cone, by mission level
  Engine::Vector2 mCruiseRange;  // half-ranges of the cruise points in world x and z
  Engine::Vector3 mTargetPos;
  float mNextTime = 0;
  Engine::Ref<Game::Player> mPlayer;

 protected:
  void OnActivate() override;
  void Update() override;

 private:
  void NextCruisePoint();
};

// Homes on the nearest ship and, once it has fired, flees at double speed for good.
class EnemyB : public EnemyBase {
 public:
  Engine::Ref<PlayerBase> mTarget;
  bool mIsReverse = false;

 protected:
  void OnActivate() override;
  void Update() override;
};

// Homes on the nearest ship for mEscapeTime seconds, then flees; shows the lock-on hint.
class EnemyC : public EnemyBase {
 public:
  float mEscapeTime = 5.0f;  // seconds of game time
  Engine::Ref<PlayerBase> mTarget;
  bool mIsReverse = false;
  float mEscapeTimer = 0;  // game time at which it turns away
  bool mIsTutorial = false;

 protected:
  void OnActivate() override;
  void Update() override;
};

// Once the player is near, runs along the tube's centre line ahead of it.
class EnemyD : public EnemyBase {
 public:
  Engine::Ref<Engine::Animator> mAnimator;  // trigger "shot" on every shot
  float mDistance = 300.0f;                 // starts within this distance (squared on activation)
  float mSplineSpeed = 0.05f;               // curve parameter per second
  Engine::Vector3 mOffset;                  // from the centre line, in the enemy's frame
  bool mIsLookPlayer = false;
  float mTime = 0;  // curve parameter 0..1

 protected:
  void OnActivate() override;
  void Update() override;
};

// A tumbling rock thrown at where the player was when it appeared.
class EnemyAsteroid : public EnemyBase {
 public:
  static constexpr float kSoundDistanceSqr = 2500.0f;  // 50 units

  Engine::Vector2 mScaleRange{1, 1};
  Param mSpeedParam;     // units per second, by mission level
  Engine::Vector3 mVec;  // world velocity
  Engine::Vector3 mRot;  // tumble, degrees per second about its own axes
  bool mIsPlaySe = false;

 protected:
  void OnActivate() override;
  void Update() override;
};

// Ground turret: yaws towards the nearest ship and pitches its barrel after it.
class EnemyCanon : public EnemyBase {
 public:
  static constexpr float kPitchFollow = 0.05f;  // share of the pitch error taken per frame

  Engine::Ref<Engine::Transform> mCanon;  // the barrel, pitched about its local x
  bool mIsRotate = true;
  float mPitch = 0;  // radians

 protected:
  void Update() override;
};

// A laser emitter sweeping its barrel up and down; its beams follow the sweep.
class EnemyLaser : public EnemyBase {
 public:
  Engine::Ref<Engine::Transform> mCanon;
  Engine::Vector2 mPitchRange;  // degrees
  float mRad = 0;               // sweep phase; mSpeed is its rate in radians per second

 protected:
  void OnCreate() override;
  void Update() override;
};

// A barrier that slides down while the player is near, down to 30 % of its start height.
class EnemyShutter : public EnemyBase {
 public:
  static constexpr float kLimitRate = 0.3f;

  Engine::Ref<Engine::Transform> mSlideRoot;  // its local height is the slide
  float mDistance = 250.0f;
  float mDegree = 0;  // kept with the placement data
  Param mSlideSpeed;  // units per second, by mission level
  Engine::Ref<Engine::Transform> mPlayer;
  float mVecY = 0;  // height left above the floor of the slide
  float mLimitY = 0;

 protected:
  void OnActivate() override;
  void Update() override;
};

// The mission target: a ground structure pulsing red; shows the lock-on hint.
class EnemyTarget : public EnemyBase {
 public:
  Engine::Ref<Engine::Renderer> mRenderer;  // the glowing part
  bool mIsTutorial = false;
  float mTimer = 0;  // unscaled seconds
  Engine::Color mColor{1, 0, 0, 1};

  // The glow's red channel after `timer` unscaled seconds: 0.25 .. 0.917, period 2 s.
  static float GlowRed(float timer);
  // The material the pulse writes (the renderer's own one, kept through hit flashes).
  const Engine::Material* GlowMaterial() const { return mMaterial.get(); }

 protected:
  void Awake() override;
  void Update() override;

  std::shared_ptr<Engine::Material> mMaterial;
};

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
