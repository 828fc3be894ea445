#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/param.h"
#include "engine/math/vector3.h"

namespace Game {

// The ship's automatic guns: timings by Beam level, and the bullets' own tables when the ship
// overrides the bullet template's.
struct GunTuning {
  std::string mBullet = "Bullet/PlayerVulcan";
  Param mInterval = Param::MakeLinear(0.12f, 0.08f);
  Param mShootTerm;  // 0: continuous fire
  Param mReloadTerm;
  Param mFirstDelay;
  Param mFollowDelay;  // odd-numbered guns fire this long after the first one
  std::optional<Param> mAtk;
  std::optional<Param> mSpeed;
  std::optional<Param> mRange;
  bool mShootOutside = true;
};

// The homing launcher; its bullets' tables by Homing level.
struct HomingTuning {
  std::string mBullet = "Bullet/PlayerHoming";
  Engine::Vector3 mPos{0.0f, 0.0f, 1.0f};  // muzzle in the ship's space
  std::optional<Param> mAtk;
  std::optional<Param> mSpeed;
  std::optional<Param> mRange;
};

// The tunables of one ship model, from the asset "Ships/<name>". Accelerations are in
// units/s^2 and torques in rad/s^2, both mass-independent: the top speed is speed / drag and
// the steady turn rate torque / angular_drag.
struct ShipTuning {
  std::string mName;
  float mSpeed = 240.0f;
  Engine::Vector3 mTorque{8.0f, 8.0f, 10.0f};
  float mAdjustTorqueTube = 0.012f;
  float mAdjustTorqueBoss = 6.0f;
  Engine::Vector3 mCoreSpeed{200.0f, 200.0f, 1.5f};
  float mForwardRate = 0.15f;

  float mMass = 100.0f;
  float mDrag = 3.0f;
  float mAngularDrag = 5.0f;
  float mMaxAngularVelocity = 20.0f;  // rad/s

  Param mHpMax = Param::MakeLinear(3.0f, 8.0f);
  float mPitchRadius = 8.0f;
  float mPitchBack = 16.0f;
  std::string mExplosion = "efx_explosion_dead";
  float mExplosionScale = 1.0f;
  float mShakeScale = 1.0f;
  int mScore = 0;

  float mBodyRadius = 1.4f;  // the body sphere (the tube's triggers count only this one)
  float mCapsuleRadius = 1.0f;
  float mCapsuleHeight = 5.0f;  // along z, caps included
  Engine::Vector3 mLockonCenter{0.0f, 0.0f, 70.0f};
  Engine::Vector3 mLockonSize{40.0f, 30.0f, 130.0f};
  std::vector<Engine::Vector3> mGuns;  // muzzle points in the ship's space
  GunTuning mVulcan;
  HomingTuning mHoming;

  // Members missing from the text keep their defaults; values out of their range are clamped
  // (hit points to the HUD gauge's 10). Nothing on malformed JSON or a non-object.
  static std::optional<ShipTuning> Parse(const std::string& text);
  // The asset "Ships/<name>"; the defaults (with a logged error) when missing or malformed.
  static ShipTuning Load(const std::string& name);
};

}  // namespace Game
