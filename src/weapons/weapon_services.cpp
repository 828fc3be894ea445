/*
 * Passes the weapons' questions and requests on to the hooks of the installed Services, or to the
 * sound hub and the pooled effects. An unset hook gives a neutral answer: null for objects, false
 * for mission and tube state, true for stage control, and no action for the rest. Hooks are looked
 * up at each call, so a newly installed set takes effect from the next one.
 */
#include "weapons/weapon_services.h"

#include "core/installed.h"
#include "core/manager.h"
#include "engine/math/quaternion.h"
#include "resources/sound.h"
#include "ui/u3d/release_pool_on_particle_end.h"

namespace Game::Weapons {
// Replaces the whole set instead of merging: a hook left empty in `services` is unset afterwards,
// even if it was set before.
void InstallServices(Services services) {
  App::Installed<Services>() = std::move(services);
}

Engine::Transform* MapRoot() {
  const auto& hook = App::Installed<Services>().mapRoot;
  return hook ? hook() : nullptr;
}

Base* UserShip() {
  const auto& hook = App::Installed<Services>().userShip;
  return hook ? hook() : nullptr;
}

Base* NearestUserSide(Engine::Vector3 pos) {
  const auto& hook = App::Installed<Services>().nearestUserSide;
  return hook ? hook(pos) : nullptr;
}

bool IsStageControllable() {
  const auto& hook = App::Installed<Services>().isStageControllable;
  // An unset hook means yes here, unlike in the two checks below; a false would make
  // Shooter::OnShot refuse every shot in a bare world.
  return !hook || hook();
}

bool IsMissionCleared() {
  const auto& hook = App::Installed<Services>().isMissionCleared;
  return hook && hook();
}

bool IsTubeCore() {
  const auto& hook = App::Installed<Services>().isTubeCore;
  return hook && hook();
}

void ShakeHud(float scale) {
  if (App::Installed<Services>().shakeHud) {
    App::Installed<Services>().shakeHud(scale);
  }
}

Engine::Behaviour* ShowMarker(const std::string& prefab, Engine::Transform* target,
                              float distance) {
  const auto& hook = App::Installed<Services>().showMarker;
  // The target is tested as well, so the hook can rely on a non-null one.
  return hook && target ? hook(prefab, target, distance) : nullptr;
}

void RemoveMarker(Engine::Behaviour* marker) {
  if (marker && App::Installed<Services>().removeMarker) {
    App::Installed<Services>().removeMarker(marker);
  }
}

void PlaySe(const std::string& addr) {
  const App::Manager* hub = App::Manager::Instance();
  // Each link is tested before the next is followed, so a hub without sound or without an SE
  // channel just drops the effect.
  if (!hub || !hub->Sound() || !hub->Sound()->SE()) {
    return;
  }
  hub->Sound()->SE()->Play(addr);
}

void OnHit(HitType type, Engine::Vector3 pos, float scale, Engine::Vector3 normal) {
  using Effect = App::U3D::ReleasePoolOnParticleEnd;
  // Made once: a hit builds no name.
  static const std::string kSpark = "efx_hit_spark";
  static const std::string kPlayerDamage = "efx_damage_player";
  static const std::string kEnemyDamage = "efx_explosion_damage";
  switch (type) {
    case HitType::Stage:
      // Only this case uses `normal`; the two damage effects below keep the identity rotation.
      Effect::Spawn(kSpark, MapRoot(), pos, Engine::Quaternion::LookRotation(normal), scale);
      return;
    case HitType::Player:
      Effect::Spawn(kPlayerDamage, MapRoot(), pos, Engine::Quaternion::Identity(), scale);
      return;
    case HitType::Enemy:
      Effect::Spawn(kEnemyDamage, MapRoot(), pos, Engine::Quaternion::Identity(), scale);
      return;
  }
}

}  // namespace Game::Weapons
