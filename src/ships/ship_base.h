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
#include "weapons/combatant.h"

namespace Engine {
class Collider;
class Rigidbody;
class Transform;
struct Collision;
}  // namespace Engine

namespace Game {

class BulletIcon;
class Shooter;
class ShooterHoming;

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
  std::vector<Engine::Ref<Base>> mLockedEnemies;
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
  // The lock-on: an enemy touched by the lock-on volume (a combatant with a lock-on point), in
  // sight and not yet locked in this roll, gets one homing missile while the stock lasts.
  void OnTriggerEnter(Engine::Collider* other) override;
  bool IsLocked(const Base& enemy) const;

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
