#pragma once

#include <functional>
#include <string>

#include "engine/math/vector3.h"

namespace Engine {
class Behaviour;
class Transform;
}  // namespace Engine

namespace Game {

class Base;

// What the weapons and the combatants reach of the mission around them. The mission installs
// the hooks when its manager is made; every call below is null-safe and answers as a bare world
// does (tools, tests) while a hook is unset or finds nothing.
namespace Weapons {

struct Services {
  std::function<Engine::Transform*()> mapRoot;
  // The user's ship.
  std::function<Base*()> userShip;
  // The user's ship or ally nearest to a position.
  std::function<Base*(Engine::Vector3 pos)> nearestUserSide;
  std::function<bool()> isStageControllable;
  std::function<bool()> isMissionCleared;
  std::function<bool()> isTubeCore;
  std::function<void(float scale)> shakeHud;
  // A HUD marker of the template `prefab` over `target`, hidden beyond `distance` (<= 0: no
  // limit); null without a HUD.
  std::function<Engine::Behaviour*(const std::string& prefab, Engine::Transform* target,
                                   float distance)>
      showMarker;
  // Takes down a marker showMarker made; once.
  std::function<void(Engine::Behaviour* marker)> removeMarker;
};

void InstallServices(Services services);

enum class HitType : int { Stage = 0, Player = 1, Enemy = 2 };

// The game manager's map root, or null.
Engine::Transform* MapRoot();
// The user's ship, or null.
Base* UserShip();
// The ship of the user's side nearest to `pos`, or null.
Base* NearestUserSide(Engine::Vector3 pos);
// Whether the stage camera lets guns fire (true without one: a bare world has no opening or
// result sequence to wait for).
bool IsStageControllable();
// Whether the mission has been cleared (false without a game manager).
bool IsMissionCleared();
// Whether the current tube is in its core phase (false without a tube).
bool IsTubeCore();
// Shakes the HUD with strength `scale`; nothing without an in-game view.
void ShakeHud(float scale);
// A HUD marker ("LockonIcon", "TargetIcon", ...) over `target`, or null without a HUD or a
// target.
Engine::Behaviour* ShowMarker(const std::string& prefab, Engine::Transform* target,
                              float distance = 0);
// Removes a marker of ShowMarker; nothing for null.
void RemoveMarker(Engine::Behaviour* marker);
// One sound effect on the SE channel; nothing without the hub.
void PlaySe(const std::string& addr);
// The hit effect of `type` at `pos`: "efx_hit_spark" facing `normal` (Stage),
// "efx_damage_player" (Player) or "efx_explosion_damage" (Enemy), uniform `scale`.
void OnHit(HitType type, Engine::Vector3 pos, float scale,
           Engine::Vector3 normal = Engine::Vector3::Forward());

}  // namespace Weapons
}  // namespace Game
