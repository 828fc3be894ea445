#pragma once

#include <string>

namespace Engine {
class GameObject;
}  // namespace Engine

namespace Game {

// Registers the ship templates "Player0".."Player7" and "Ally0".."Ally7" and the effect
// templates the ships spawn with the asset store.
void RegisterShipTemplates();

// Builds ship `index` (0..7); `is_ally` makes the ghost twin on layer "Ally". Null for an
// index out of range.
Engine::GameObject* BuildShip(int index, bool is_ally);

constexpr int kShipCount = 8;

// The ship's name (its tunables asset is "Ships/<name>"); empty outside 0..kShipCount-1.
const char* ShipName(int index);

}  // namespace Game
