#pragma once

namespace Game {

// Registers every enemy template: "Enemy/A", "Enemy/B", "Enemy/C", "Enemy/D", "Enemy/Asteroid",
// "Enemy/Canon", "Enemy/Laser", "Enemy/Shutter", "Enemy/Target", the groups "Enemy/Core" (the
// core and its four bits) and "Enemy/A_Squad" (three EnemyA in a V).
void RegisterEnemyTemplates();

}  // namespace Game
