#pragma once

#include <memory>

#include "core/param.h"
#include "enemies/enemy_base.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"

namespace Engine {
class Material;
class Renderer;
class Transform;
}  // namespace Engine

// Enemies fixed to the ground: turrets, laser emitters, shutters and the mission target.
namespace Game {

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

}  // namespace Game
