/*
 * Names the physics layers and switches off the collision pairs that must not meet. Pairs not
 * listed here are left as they were.
 */
#include "core/layers.h"

#include "engine/core/layers.h"
#include "engine/physics/physics.h"

namespace Game {

void RegisterPhysicsLayers() {
  using Engine::Layers;
  using Engine::Physics;
  Layers::SetName(Layer::kDefault, "Default");
  Layers::SetName(Layer::kStage, "Stage");
  Layers::SetName(Layer::kPlayer, "Player");
  Layers::SetName(Layer::kAlly, "Ally");
  Layers::SetName(Layer::kEnemy, "Enemy");
  Layers::SetName(Layer::kPlayerBullet, "PlayerBullet");
  Layers::SetName(Layer::kEnemyBullet, "EnemyBullet");
  Layers::SetName(Layer::kTrigger, "Trigger");
  Layers::SetName(Layer::kWall, "Wall");
  Layers::SetName(Layer::kScrape, "Scrape");

  Physics::IgnoreLayerCollision(Layer::kPlayer, Layer::kAlly);
  Physics::IgnoreLayerCollision(Layer::kAlly, Layer::kStage);
  // Player bullets pass through their own side and each other; their pairs with enemies and the
  // stage are not switched off.
  Physics::IgnoreLayerCollision(Layer::kPlayerBullet, Layer::kPlayer);
  Physics::IgnoreLayerCollision(Layer::kPlayerBullet, Layer::kAlly);
  Physics::IgnoreLayerCollision(Layer::kPlayerBullet, Layer::kPlayerBullet);
  Physics::IgnoreLayerCollision(Layer::kEnemyBullet, Layer::kEnemy);
  Physics::IgnoreLayerCollision(Layer::kEnemyBullet, Layer::kEnemyBullet);
  // Trigger volumes (gate, generators, the lock-on sweep) wait for ships and enemies only.
  Physics::IgnoreLayerCollision(Layer::kPlayerBullet, Layer::kTrigger);
  Physics::IgnoreLayerCollision(Layer::kEnemyBullet, Layer::kTrigger);
  Physics::IgnoreLayerCollision(Layer::kTrigger, Layer::kTrigger);
  // Wall keeps only its pair with the player, and Scrape only its pair with the stage. At kPlayer
  // just the Scrape pair is switched off, at kStage just the Wall pair, and at other layers both,
  // including Wall and Scrape themselves.
  for (int layer = 0; layer < Engine::Layers::kCount; ++layer) {
    if (layer != Layer::kPlayer) {
      Physics::IgnoreLayerCollision(Layer::kWall, layer);
    }
    if (layer != Layer::kStage) {
      Physics::IgnoreLayerCollision(Layer::kScrape, layer);
    }
  }
}

}  // namespace Game
