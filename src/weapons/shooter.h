#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/param.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "weapons/projectiles.h"

namespace Engine {
class Transform;
}

namespace Game {

class Base;
class BulletBase;

// What one shot fired: a straight bullet of the Projectiles, or a bullet object (a beam or a
// missile).
struct FiredShot {
  ProjectileId projectile;
  BulletBase* bullet = nullptr;
  explicit operator bool() const { return bullet || projectile; }
};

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
  // Max distance to the user's ship for a shot; 0 = unlimited (the sign is ignored).
  float mLimitDistance = 0;
  Engine::Ref<Shooter> mParent;
  // Called with every fired bullet.
  std::function<void(const FiredShot&)> onShot;
  // The gun's own tables for its bullets' damage, speed and range; unset: the bullet's own.
  std::optional<Param> mBulletAtk;
  std::optional<Param> mBulletSpeed;
  std::optional<Param> mBulletRange;

  // Writes `level` into the four timings and arms the timers.
  virtual void Setup(int level);
  // Fires one bullet now; empty when the shot is refused.
  virtual FiredShot OnShot();

  bool IsShooting() const { return !mIsReload; }
  int Level() const { return mLevel; }
  float NextTime() const { return mNextTime; }
  float Timer() const { return mTimer; }
  bool IsReload() const { return mIsReload; }
  // Whether the stage camera lets guns fire (true without a stage camera: tools and bare
  // worlds have no opening or result sequence to wait for).
  static bool IsStageControllable();

 protected:
  Engine::Transform* Muzzle() const;
  // mBase, found on this object or above when unset.
  Base* Owner();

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
