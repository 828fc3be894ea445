/*
 * Carries a combatant from creation to destruction. Awake finds its parts and OnCreate derives its
 * side from the physics layer, which the damage and ramming rules then consult. Setup fills the
 * hit points and prepares the guns. Hits and rammings go through Damage, which either refuses the
 * hit, starts a flash that shields against the next one, or starts the Dead routine. That routine
 * waits for OnDead before it spawns the explosion and destroys the object.
 */
#include "weapons/combatant.h"

#include <string>

#include "core/util.h"
#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/layers.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "online/remote_config.h"
#include "ui/u3d/damage_flash.h"
#include "ui/u3d/on_visible.h"
#include "ui/u3d/release_pool_on_particle_end.h"
#include "weapons/shooter.h"
#include "weapons/weapon_services.h"

namespace Game {

void Base::Setup(int vulcan_lv, int shield_lv) {
  // The level has to be set first, because Value is read at the current level.
  mHpMax.SetLevel(shield_lv);
  mHp = mHpMax.Value();
  for (const auto& shooter : mShooters) {
    if (shooter) {
      shooter->Setup(vulcan_lv);
    }
  }
}

void Base::Shot() {
  for (const auto& shooter : mShooters) {
    if (shooter) {
      shooter->OnShot();
    }
  }
}

void Base::SetOnShot(const std::function<void(const FiredShot&)>& handler) {
  // Replaces any earlier handler. A gun added to mShooters later does not get it until this is
  // called again.
  for (const auto& shooter : mShooters) {
    if (shooter) {
      shooter->onShot = handler;
    }
  }
}

bool Base::Damage(float dam, Base* shot_from, bool is_force_dead) {
  // The hit point test applies to forced kills too, so Dead is started once even when several hits
  // land while the object is still dying.
  if ((!is_force_dead && IsFlashing()) || mHp <= 0.0f) {
    return false;
  }
  // A cleared mission is won: nothing left in the air may take the user's side down before the
  // result fly-by, which needs the user's ship.
  if (mAllyType.IsAllys() && !is_force_dead && Weapons::IsMissionCleared()) {
    return false;
  }
  if (mAllyType.IsPlayer()) {
    // The rate scales whatever reaches the player, ramming and forced kills included.
    dam *= App::DebugUI::RemoteConfig::GetFloat(kDamageRateKey);
  }

  if (is_force_dead) {
    mHp -= dam;
  } else {
    const bool from_player = shot_from && shot_from->AllyTypeValue().IsPlayer();
    const bool from_ally = shot_from && shot_from->AllyTypeValue().IsAlly();
    // The player's shots leave a core untouched unless IsTubeCore holds; no flash starts and
    // OnDamage is not called.
    if (mAllyType.IsCore && from_player && !Weapons::IsTubeCore()) {
      return false;
    }
    mHp -= dam;
    // An ally can wear a core down but not finish it: 5 hit points minus 10 gives -5, which is
    // raised back to 1, and the call returns false.
    if (mAllyType.IsCore && mHp < 1.0f && from_ally) {
      mHp = 1.0f;
    }
    if (mAllyType.IsAllys() && mHp < 1.0f && App::Command::GetBool(kNoDead)) {
      mHp = 1.0f;
    }
  }

  APP_TRACE(GetGameObject()->Name() + " dam:" + std::to_string(dam) + " hp:" + std::to_string(mHp) +
            (shot_from ? " from:" + shot_from->GetGameObject()->Name() : ""));
  if (mAllyType.IsPlayer()) {
    ShakeHud();
  }
  // Runs after the floors above and before the death test, so an override sees the hit points this
  // hit really left, which may be zero or less.
  OnDamage(shot_from, dam);

  if (!is_force_dead && mHp > 0.0f) {
    // The flash is also the invulnerability time that the first test checks, 1 s for the user's
    // side and 0.1 s for others. Without a DamageFlash there is no such pause.
    SetDamageMaterial(mAllyType.IsAllys() ? kFlashAllys : kFlashOther);
    return false;
  }
  mHp = 0.0f;
  // The shooter travels as a Ref because the routine outlasts this call; Dead tests it again after
  // its wait.
  StartRoutine(Dead(Engine::Ref<Base>(shot_from)));
  return true;
}

void Base::SetDamageMaterial(float t) {
  if (mDamageMaterial) {
    mDamageMaterial->Set(t);
  }
}

bool Base::IsVisible() const {
  return mOnVisible && mOnVisible->IsVisible();
}

bool Base::IsOpposite(const Base& a, const Base& b) {
  const AllyType& x = a.AllyTypeValue();
  const AllyType& y = b.AllyTypeValue();
  return (x.IsAllys() && y.IsEnemy()) || (x.IsEnemy() && y.IsAllys());
}

void Base::Awake() {
  // References set beforehand are kept; the search fills just the gaps. OnCreate comes last, so an
  // override finds them ready.
  if (!mRigidbody) {
    mRigidbody = GetComponent<Engine::Rigidbody>();
  }
  if (!mOnVisible) {
    mOnVisible = GetGameObject()->GetComponentInChildren<App::U3D::OnVisible>(true);
  }
  if (!mDamageMaterial) {
    mDamageMaterial = GetGameObject()->GetComponentInChildren<App::U3D::DamageFlash>(true);
  }
  OnCreate();
}

void Base::OnCreate() {
  const std::string& layer = Engine::Layers::LayerToName(GetGameObject()->Layer());
  if (layer == "Player") {
    mAllyType.Set(AllyType::Type::Player);
  } else if (layer == "Ally") {
    mAllyType.Set(AllyType::Type::Ally);
  } else if (layer == "Enemy") {
    mAllyType.Set(AllyType::Type::Enemy);
  } else {
    // Etc is neither on the user's side nor an enemy, so IsOpposite is false for it and collisions
    // with it are ignored.
    mAllyType.Set(AllyType::Type::Etc);
  }
}

void Base::OnCollisionEnter(const Engine::Collision& collision) {
  // A collider may sit on a child object, so the rigidbody's object is preferred and the search
  // then goes up through the parents.
  Engine::GameObject* other_go =
      collision.rigidbody ? collision.rigidbody->GetGameObject() : collision.gameObject;
  Base* other = other_go ? other_go->GetComponentInParent<Base>() : nullptr;
  // A wreck still falling apart rams nobody.
  if (!other || other == this || !IsOpposite(*this, *other) || other->IsDead()) {
    return;
  }
  APP_TRACE(GetGameObject()->Name() + " hits " + other->GetGameObject()->Name());

  const Engine::Vector3 point =
      collision.contacts.empty() ? GetTransform()->Position() : collision.contacts.front().point;
  App::U3D::ReleasePoolOnParticleEnd::Spawn(kHitSpark, Weapons::MapRoot(), point,
                                            GetTransform()->Rotation());
  if (mAllyType.IsPlayer()) {
    // Ramming costs the player 1 point before the damage rate and names no shooter. Other
    // combatants lose nothing here.
    Damage(1.0f, nullptr, false);
    Weapons::OnHit(Weapons::HitType::Player, point, 16.0f);
  }
}

void Base::OnDamage(Base* shot_from, float dam) {
  (void)shot_from;
  (void)dam;
}

Engine::Task<> Base::OnDead(Base* shot_from) {
  (void)shot_from;
  co_await Engine::NextFrame();
}

bool Base::IsFlashing() const {
  return mDamageMaterial && mDamageMaterial->IsFlashing();
}

void Base::ShakeHud() const {
  Weapons::ShakeHud(mShakeScale);
}

Engine::Task<> Base::Dead(Engine::Ref<Base> shot_from) {
  // The object stays in the world with zero hit points for as long as OnDead takes, one frame by
  // default.
  co_await OnDead(shot_from.Get());

  const std::string key = mExplosion.empty() ? kDefaultExplosion : mExplosion;
  APP_TRACE(key);
  // Placed under the map root, not under this object, so that the effect survives the Destroy
  // below.
  App::U3D::ReleasePoolOnParticleEnd::Spawn(key, Weapons::MapRoot(), GetTransform()->Position(),
                                            Engine::Quaternion::Identity(), mExplosionScale);

  if (mAllyType.IsPlayer() || (shot_from && shot_from->AllyTypeValue().IsPlayer())) {
    ShakeHud();
  }
  Engine::Destroy(GetGameObject());
}

}  // namespace Game
