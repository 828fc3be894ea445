#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "mission/param.h"

namespace Engine {
class Transform;
}

namespace Game {

class Base;
class BulletBase;

// An automatic gun on a combatant: fires on its own timer, optionally in bursts, optionally
// following the schedule of a parent gun. Bullets come from the pool of mBulletPrefab under the
// game manager's map root.
class Shooter : public Engine::Behaviour {
 public:
  Engine::Ref<Base> mBase;
  Engine::Ref<Engine::Transform> mShotPos;  // muzzle; null: this object's transform
  std::string mBulletPrefab;                // template address and pool key of the bullets
  Param mInterval;                          // seconds between shots; <= 0 disables the gun
  Param mShootTerm;                         // burst length; <= 0 fires continuously
  Param mReloadTerm;                        // pause between bursts
  Param mFirstDelay;                        // first-shot delay, or offset behind the parent
  bool mIsShootOutside = false;             // fire while the owner is off screen
  float mLimitDistance = 0;  // max distance to the user's ship; 0 = unlimited (squared on Awake)
  Engine::Ref<Shooter> mParent;
  // Called with every fired bullet.
  std::function<void(BulletBase*)> onShot;

  // Writes `level` into the four timings and arms the timers.
  virtual void Setup(int level);
  // Fires one bullet now; null when the shot is refused.
  virtual BulletBase* OnShot();

  bool IsShooting() const { return !mIsReload; }
  int Level() const { return mLevel; }
  float NextTime() const { return mNextTime; }
  float Timer() const { return mTimer; }
  bool IsReload() const { return mIsReload; }

 protected:
  void Awake() override;
  void OnEnable() override;  // re-arms with mLevel after being inactive
  void Update() override;

  int mLevel = 0;
  float mNextTime = 0;
  float mTimer = 0;  // end of the current burst or pause; 0 = no burst cycle
  bool mIsReload = false;
};

// The homing launcher: never fires by itself, only on lock-on.
class ShooterHoming : public Shooter {
 public:
  using Shooter::OnShot;
  // One homing missile at `target`; null when refused.
  BulletBase* OnShot(Engine::Transform* target);

 protected:
  void Update() override {}
};

}  // namespace Game
