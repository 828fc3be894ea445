#pragma once

#include <optional>
#include <string>

#include "engine/math/bounds.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace Engine {
class Transform;
}  // namespace Engine

namespace Game {

class View;
namespace Stage {
class Camera;
class Tube;
}  // namespace Stage

// What the ships reach of the mission around them; every lookup is null-safe, so a ship also
// flies in a bare world (tools, tests).
namespace Ships {

enum class HitType : int { Stage = 0, Player = 1, Enemy = 2 };

// The game manager's map root, or null.
Engine::Transform* MapRoot();
// The in-game view, or null.
View* GameView();
// The course's stage camera, or null.
Stage::Camera* StageCamera();
// Whether the current tube is in its core phase (false without a tube).
bool IsTubeCore();
// Whether the current tube is still shut (Closed or pre-opening); false without a tube.
bool IsTubeShut();
// Whether the mission has been cleared (false without a game manager).
bool IsMissionCleared();
// The course's playfield (world space), or none without a course.
std::optional<Engine::Bounds> Playfield();
// One sound effect on the SE channel; nothing without the hub.
void PlaySe(const std::string& addr);
// The hit effect of `type` at `pos`: "efx_hit_spark" facing `normal` (Stage),
// "efx_damage_player" (Player) or "efx_explosion_damage" (Enemy), uniform `scale`.
void OnHit(HitType type, Engine::Vector3 pos, float scale,
           Engine::Vector3 normal = Engine::Vector3::Forward());

}  // namespace Ships
}  // namespace Game
