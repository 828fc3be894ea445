#pragma once

namespace Game {

// Bullet template addresses (also their pool keys).
namespace Bullets {
inline constexpr const char* kPlayerVulcan = "Bullet/PlayerVulcan";
inline constexpr const char* kPlayerHoming = "Bullet/PlayerHoming";
inline constexpr const char* kEnemyVulcan = "Bullet/EnemyVulcan";
inline constexpr const char* kEnemyLaser = "Bullet/EnemyLaser";
inline constexpr const char* kEnemyHoming = "Bullet/EnemyHoming";
}  // namespace Bullets

// Registers the bullet templates above with the asset store. Every
// bullet is a kinematic body with a trigger collider on its side's bullet layer, so it meets
// ships, enemies (dynamic or kinematic) and static course geometry alike.
void RegisterWeaponTemplates();

}  // namespace Game
