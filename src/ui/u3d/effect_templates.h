#pragma once

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace App::U3D {

// Registers the pooled particle effects "efx_explosion_dead", "efx_explosion_damage",
// "efx_hit_spark" and "efx_damage_player": one-shot bursts that return to their pool when their
// last particle dies. Sizes are authored for uniform scale 1 (ship-sized for the explosions,
// a spark burst for the hits; "efx_damage_player" is meant for scale 16), and "efx_target_fire",
// a wreck burning for about five seconds.
void RegisterEffectTemplates();

// A smoke trail under `ship` while a trigger sphere of `radius` around it touches the ground
// (its layer meets nothing else); no smoke off the ground.
Engine::GameObject* AddScrapeSmoke(Engine::Transform* ship, float radius);

}  // namespace App::U3D
