#pragma once

#include "core/param.h"
#include "enemies/enemy_base.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace Engine {
class Animator;
}  // namespace Engine

// Enemies that fly: cruisers, homers, the tube runner and thrown rocks.
namespace Game {

class PlayerBase;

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

}  // namespace Game
