#pragma once

namespace Game {

// Bullet addresses: straight bullets are kinds of Projectiles, the others templates (and their
// pool keys).
namespace Bullets {
inline constexpr const char* kPlayerVulcan = "Bullet/PlayerVulcan";
inline constexpr const char* kPlayerHoming = "Bullet/PlayerHoming";
inline constexpr const char* kEnemyVulcan = "Bullet/EnemyVulcan";
inline constexpr const char* kEnemyLaser = "Bullet/EnemyLaser";
inline constexpr const char* kEnemyHoming = "Bullet/EnemyHoming";
}  // namespace Bullets

// Registers the straight bullets' kinds and the other bullets' templates. No bullet carries a
// body: each sweeps its path (SweepPath) against ships, enemies and the course.
void RegisterWeaponTemplates();

}  // namespace Game
