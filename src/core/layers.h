#pragma once

namespace Game {

// Physics layer numbers of the game.
namespace Layer {
inline constexpr int kDefault = 0;
inline constexpr int kStage = 8;
inline constexpr int kPlayer = 9;
inline constexpr int kAlly = 10;
inline constexpr int kEnemy = 11;
inline constexpr int kPlayerBullet = 12;
inline constexpr int kEnemyBullet = 13;
inline constexpr int kTrigger = 14;
// Solid for the user's ship only, and no ground (the closed gate, the tunnel's wall).
inline constexpr int kWall = 15;
// Meets the ground alone (the scraping smoke's volume under a ship).
inline constexpr int kScrape = 16;
}  // namespace Layer

// Names the game's physics layers and sets the collision matrix: players
// and allies pass through each other, allies (ghosts) through the stage,
// player bullets through their own side and each other, enemy bullets
// through enemies and each other; walls stop the user's ship alone; scrape volumes meet the ground
// alone. Safe to call more than once.
void RegisterPhysicsLayers();

}  // namespace Game
