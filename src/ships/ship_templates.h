#pragma once

#include <string>

namespace Engine {
class GameObject;
class Transform;
}  // namespace Engine

namespace Game {

// Registers the ship templates "Player0".."Player7" and "Ally0".."Ally7" and the effect
// templates the ships spawn with the asset store.
void RegisterShipTemplates();

// Builds ship `index` (0..7); `is_ally` makes the ghost twin on layer "Ally". Null for an
// index out of range.
Engine::GameObject* BuildShip(int index, bool is_ally);

// The model of ship `index` alone (no body, guns or trace) under a roll node below `root`, on
// `layer`: solid, or see-through like an ally's ghost. Returns the roll node.
Engine::Transform* BuildShipModel(int index, bool is_ally, Engine::Transform* root, int layer);

constexpr int kShipCount = 8;

// The ship's name (its tunables asset is "Ships/<name>"); empty outside 0..kShipCount-1.
const char* ShipName(int index);

}  // namespace Game
